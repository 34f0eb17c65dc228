"""A private X server, a private JACK server and the standalone application in a fresh HOME,
driven with xdotool: the ground under the scripted editor walks.

Everything started here is stopped by Session.close() (also on errors through `with`)."""
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
CLOSE_WINDOW = os.path.join(REPO, "tests", "smoke", "close_window.py")

CANVAS_W, CANVAS_H = 1560, 720

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
"""


# How long a wait may last before it counts as a hang, whatever the application does: far beyond
# any wait seen on a slow, shared machine and well inside CTest's limit for the test.
HANG_SECONDS = 600.0


class Skip(Exception):
    """A tool the walk needs is missing."""


class WalkFailure(Exception):
    pass


def need_tools(*tools):
    for tool in tools:
        if shutil.which(tool) is None:
            raise Skip(tool + " is not installed")


def stop(proc, grace=2.0):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


class Patience:
    """A wait's limit, measured by the application's own processor time rather than the clock: the
    wait gives up once the application has used `cpu_seconds` of processor time since the wait
    began without the awaited thing happening (it worked at it and did not get there), when the
    application has exited, or after HANG_SECONDS in all. A slow or shared machine slows the
    application and the clock's count of its work alike, so only a fault runs a wait out."""

    def __init__(self, session, cpu_seconds):
        self.session = session
        self.cpu_seconds = cpu_seconds
        self.started = time.time()
        self.cpu_at_start = session.process_seconds()

    def over(self):
        if not self.session.alive():
            return True
        return (self.session.process_seconds() - self.cpu_at_start > self.cpu_seconds
                or time.time() - self.started > HANG_SECONDS)


class Session:
    def __init__(self, app, work=None, home=None, log=print):
        need_tools("Xvfb", "jackd", "jack_lsp", "xdotool", "import", "compare")
        self.app = app
        self.log = log
        self.work = work or tempfile.mkdtemp(prefix="orvelin-walk.")
        os.makedirs(self.work, exist_ok=True)
        self.home = home or os.path.join(self.work, "home")
        self.server = "orvelin-walk-%d" % os.getpid()
        self.xvfb = self.jackd = self.proc = None
        self.window = None
        self.env = dict(os.environ)
        self.env.update(JACK_DEFAULT_SERVER=self.server, JACK_NO_START_SERVER="1",
                        JACK_NO_AUDIO_RESERVATION="1", HOME=self.home)
        self.app_runs = 0

    # ---- servers
    def start_servers(self):
        # Servers started at the same moment by other programs share JACK's registry; a start
        # that loses that race is tried again.
        for attempt in range(3):
            try:
                self.start_jack()
                break
            except WalkFailure:
                stop(self.jackd)
                if attempt == 2:
                    raise
                time.sleep(1.0)
        self.start_x()

    def start_jack(self):
        self.jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", self.server, "-d", "dummy", "-r", "48000",
                                       "-p", "512"], env=self.env, stdout=open(self.path("jackd.log"), "w"),
                                      stderr=subprocess.STDOUT)
        started = time.time()
        while True:
            if self.jackd.poll() is not None:
                with open(self.path("jackd.log"), errors="replace") as f:
                    if "Too many servers already active" in f.read():
                        # JACK's shared registry is full of servers that were killed without
                        # signing off; no server can start on this machine until it is cleared.
                        raise Skip("jackd cannot start: JACK's server registry in /dev/shm is full")
                raise WalkFailure("jackd exited while starting")
            if subprocess.call(["jack_lsp"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL) == 0:
                break
            if time.time() - started > HANG_SECONDS:
                raise WalkFailure("jackd did not become ready")
            time.sleep(0.2)

    def start_x(self):
        # A display well above :0, so programs started without DISPLAY never land on it.
        for _ in range(40):
            n = random.randint(60, 99)
            if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
        rfd, wfd = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-displayfd", str(wfd), "-screen", "0", "3300x1600x24",
                                      "-nolisten", "tcp", "-noreset"], pass_fds=(wfd,),
                                     stdout=open(self.path("xvfb.log"), "w"), stderr=subprocess.STDOUT)
        os.close(wfd)
        # Xvfb writes its display number once it listens, or closes the pipe when it fails.
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(rfd, 16)
            if not chunk:
                break
            number += chunk
        os.close(rfd)
        if not number.strip():
            raise WalkFailure("Xvfb did not report a display")
        self.env["DISPLAY"] = ":" + number.decode().strip()
        subprocess.check_call([sys.executable, CLOSE_WINDOW, "--prepare"], env=self.env)

    def path(self, name):
        return os.path.join(self.work, name)

    # ---- the application
    def fresh_home(self):
        os.makedirs(os.path.join(self.home, ".config"), exist_ok=True)
        with open(os.path.join(self.home, ".config", "Orvelin.settings"), "w") as f:
            f.write(SETTINGS)

    def start_app(self):
        self.app_runs += 1
        self.app_log = self.path("app-%d.log" % self.app_runs)
        self.proc = subprocess.Popen([self.app], env=self.env, stdout=open(self.app_log, "w"),
                                     stderr=subprocess.STDOUT)
        patience = Patience(self, 30.0)
        while True:
            if self.proc.poll() is not None:
                raise WalkFailure("application exited with status %d while starting" % self.proc.returncode)
            out = self.xdo("search", "--onlyvisible", "--name", "^Orvelin$", check=False)
            if out:
                self.window = out.split()[0]
                break
            if patience.over():
                raise WalkFailure("no Orvelin window after 30 s of the application's processor time")
            time.sleep(0.25)
        time.sleep(1.5)
        self.refresh_geometry()
        return self.window

    def quit_app(self):
        # A sanitizer build checks the whole heap for leaks on the way out, which takes a while.
        subprocess.check_call([sys.executable, CLOSE_WINDOW, self.window], env=self.env)
        # The pointer twitches while the application closes, as a hand on the mouse would: the
        # close request can otherwise wait in Xlib's queue for the next input (Walker.settle()).
        patience = Patience(self, 90.0)
        while True:
            try:
                status = self.proc.wait(1.0)
                break
            except subprocess.TimeoutExpired:
                if patience.over():
                    raise WalkFailure("application still running after 90 s of its processor time since its "
                                      "window was closed")
                self.xdo("mousemove_relative", "--", "1", "0", check=False)
                self.xdo("mousemove_relative", "--", "-1", "0", check=False)
        self.proc = None
        return status

    def assertion_lines(self):
        with open(self.app_log, errors="replace") as f:
            return [l.rstrip() for l in f if "JUCE Assertion failure" in l or "ERROR: AddressSanitizer" in l
                    or "runtime error:" in l or "LeakSanitizer" in l]

    def cpu_seconds(self, stat):
        """CPU time (user and system) in the application's /proc file `stat`, 0 when it is gone."""
        try:
            with open("/proc/%d/%s" % (self.proc.pid, stat)) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, AttributeError, IndexError, ValueError):
            return 0.0

    def message_thread_seconds(self):
        """CPU time the application's message thread (its main thread) has used so far."""
        return self.cpu_seconds("task/%d/stat" % self.proc.pid) if self.proc else 0.0

    def process_seconds(self):
        """CPU time all of the application's threads have used so far."""
        return self.cpu_seconds("stat")

    def thread_count(self):
        """Threads the application runs now (0 when it is not running)."""
        try:
            return len(os.listdir("/proc/%d/task" % self.proc.pid))
        except (OSError, AttributeError):
            return 0

    def alive(self):
        return self.proc is not None and self.proc.poll() is None

    # ---- X
    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool"] + list(args), env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise WalkFailure("xdotool %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout.strip()

    def refresh_geometry(self):
        out = self.xdo("getwindowgeometry", "--shell", self.window)
        g = dict(l.split("=", 1) for l in out.splitlines() if "=" in l)
        self.win_x, self.win_y = int(g["X"]), int(g["Y"])
        self.win_w, self.win_h = int(g["WIDTH"]), int(g["HEIGHT"])
        return self.win_x, self.win_y, self.win_w, self.win_h

    def close(self):
        stop(self.proc, 3)
        # A server killed before it signs off keeps its place in JACK's shared registry, and
        # eight such places stop every server on the machine: it gets time to leave.
        stop(self.jackd, 15)
        stop(self.xvfb)
        for name in os.listdir("/dev/shm") if os.path.isdir("/dev/shm") else []:
            if self.server in name:
                try:
                    os.remove(os.path.join("/dev/shm", name))
                except OSError:
                    pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
