#!/usr/bin/env python3
"""Peak resident memory of `orvelin-cli render` for a short and a long render.

    tools/render_memory.py [--cli build/orvelin-cli] [--short 10] [--long 600] [--bound-mb 50]

Renders a held four-note chord for --short and for --long seconds into a WAV file in a temporary
folder and reads each child's peak resident set from the kernel (wait4's ru_maxrss), with its wall
time. A render written as it goes keeps the same memory whatever its length; the script exits 1
when the two peaks lie more than --bound-mb apart. A benchmark, not a test: the long render takes
a while and writes some 230 MB.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time


def measure(cli, seconds, folder):
    """(peak resident megabytes, wall seconds, the RESULT line) of one render."""
    out = os.path.join(folder, f"render-{seconds}.wav")
    with tempfile.TemporaryFile() as printed:
        started = time.monotonic()
        child = subprocess.Popen([cli, "render", "--notes", "4", "--seconds", str(seconds), "--out", out],
                                 stdout=printed)
        _, status, usage = os.wait4(child.pid, 0)
        wall = time.monotonic() - started
        child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        printed.seek(0)
        result = printed.read().decode(errors="replace").strip().splitlines()
    if child.returncode != 0:
        sys.exit(f"render of {seconds} s failed with {child.returncode}")
    os.remove(out)
    return usage.ru_maxrss / 1024.0, wall, result[-1] if result else ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", default="build/orvelin-cli")
    parser.add_argument("--short", type=float, default=10.0)
    parser.add_argument("--long", type=float, default=600.0)
    parser.add_argument("--bound-mb", type=float, default=50.0)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        peaks = []
        for seconds in (args.short, args.long):
            peak, wall, result = measure(args.cli, seconds, folder)
            peaks.append(peak)
            print(f"{seconds:g} s render: peak resident {peak:.1f} MB, {wall:.1f} s wall  ({result})")
    apart = abs(peaks[1] - peaks[0])
    print(f"apart: {apart:.1f} MB (bound {args.bound_mb:g} MB)")
    return 0 if apart <= args.bound_mb else 1


if __name__ == "__main__":
    sys.exit(main())
