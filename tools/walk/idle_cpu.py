#!/usr/bin/env python3
"""Measures the standalone application's idle CPU under a private X server and JACK server: no
note, no page, the pointer off the window, for SECONDS at 100 % and at 200 % zoom.

usage: idle_cpu.py --app ORVELIN --cli ORVELIN_CLI [--seconds 10]
Prints one line per zoom: "idle <percent> % zoom: <cpu percent of one core>".
"""
import argparse
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import Session, Skip  # noqa: E402
from walker import Walker  # noqa: E402


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--app", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--seconds", type=float, default=10.0)
    args = p.parse_args()
    try:
        s = Session(args.app)
    except Skip as e:
        print("SKIP: %s" % e, file=sys.stderr)
        return 77
    w = Walker(s, args.cli)
    try:
        s.start_servers()
        s.fresh_home()
        win = s.start_app()
        s.xdo("windowmove", win, "0", "0")
        for percent in (100, 200):
            w.zoom(percent)
            s.xdo("mousemove", "3290", "1590")
            time.sleep(3.0)
            c0, t0 = cpu_seconds(s.proc.pid), time.time()
            time.sleep(args.seconds)
            c1, t1 = cpu_seconds(s.proc.pid), time.time()
            print("idle %d %% zoom: %.1f %% of one core" % (percent, 100.0 * (c1 - c0) / (t1 - t0)), flush=True)
        s.quit_app()
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
