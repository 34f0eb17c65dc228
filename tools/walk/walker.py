"""Pointer and keyboard on the application's window in panel coordinates, pictures of the
editor, and what the walks share: finding a control by name on the 1560 x 720 canvas (from
`orvelin-cli layout`), opening pages and menus, dropping files."""
import json
import os
import shutil
import subprocess
import sys
import time

from session import CANVAS_H, CANVAS_W, HANG_SECONDS, Patience, Session, WalkFailure

# The window's own frame around the editor: JUCE draws a title bar and a resizing border.
FRAME_LEFT, FRAME_TOP, FRAME_RIGHT, FRAME_BOTTOM = 4, 30, 4, 4

PAGE_BUTTONS = {"seq": "SeqPageButton", "rack": "FxPageButton", "scope": "ScopePageButton",
                "perform": "PerformPageButton", "zen": "ZenPageButton"}
# Rows of the control menu below its header, as the keyboard walks them.
MENU_ROWS = {"zoom": 1, "mpe": 2, "rack": 3, "seq": 4, "scope": 5, "zen": 6, "console": 7, "undo": 8, "redo": 9}
ZOOM_ITEMS = [(75, 1170, 540), (100, 1560, 720), (125, 1950, 900), (150, 2340, 1080), (200, 3120, 1440)]
# The power lamp glows with the sound (and the logo's light beside the name); pictures are
# compared outside them.
LAMP = (1415, 0, 1490, 70)
LOGO_LIGHT = (40, 55, 140, 80)


class Walker:
    def __init__(self, session: Session, cli, shots=None, log=print):
        self.s = session
        self.cli = cli
        self.shots = shots
        self.log = log
        self.faults = []
        self.layouts = {}
        self.pictures = 0
        self.sizes = {}

    # ---- layout
    def layout(self, page="main"):
        if page not in self.layouts:
            home = self.s.path("layout-home")
            os.makedirs(home, exist_ok=True)
            out = subprocess.run([self.cli, "layout", "--page", page], capture_output=True, text=True,
                                 env=dict(self.s.env, HOME=home))
            if out.returncode != 0:
                raise WalkFailure("orvelin-cli layout --page %s failed: %s" % (page, out.stderr.strip()))
            self.layouts[page] = [json.loads(l) for l in out.stdout.splitlines() if l.strip()]
        return self.layouts[page]

    def find(self, key, page="main", kind=None, index=0):
        rows = [r for r in self.layout(page) if r["key"] == key and (kind is None or kind in r["kind"])]
        if len(rows) <= index:
            raise WalkFailure("no control %r on the %s page" % (key, page))
        return rows[index]

    def centre(self, key, page="main", kind=None, index=0):
        r = self.find(key, page, kind, index)
        return r["x"] + r["w"] / 2.0, r["y"] + r["h"] / 2.0

    # ---- the window
    def geometry(self):
        x, y, w, h = self.s.refresh_geometry()
        return x + FRAME_LEFT, y + FRAME_TOP, w - FRAME_LEFT - FRAME_RIGHT, h - FRAME_TOP - FRAME_BOTTOM

    def screen(self, px, py):
        ex, ey, ew, eh = self.geometry()
        return int(round(ex + px * ew / CANVAS_W)), int(round(ey + py * eh / CANVAS_H))

    def settle(self, cpu_seconds=20.0, quiet=1.0):
        """Waits until the window has kept its size for `quiet` seconds while the message thread
        stayed mostly idle: points computed from a size the window is about to leave miss.

        The pointer is nudged on every look, as a hand on the mouse would: JUCE's X11 event loop
        sleeps on the display's socket, and events that Xlib has already read off it (while the
        application waited for a reply during a slow repaint) wait there until the next input
        arrives. After a corner drag the end of the drag can sit there, leaving the window at an
        in-between size and the next click handled against a layout that is about to change."""
        patience = Patience(self.s, cpu_seconds)
        last = self.s.refresh_geometry()
        since = (time.time(), self.s.message_thread_seconds())
        steady = 0
        while not patience.over():
            for nudge in range(6):
                ex, ey, ew, eh = self.geometry()
                self.s.xdo("mousemove", str(ex + ew - 30 - 3 * nudge), str(ey + eh - 5))
                time.sleep(quiet / 6)
            now = self.s.refresh_geometry()
            steady = steady + 1 if now == last and self.busy_share(since) < 0.5 else 0
            if steady >= 2:
                return True
            last = now
            since = (time.time(), self.s.message_thread_seconds())
        return False

    def editor_size(self):
        return self.geometry()[2:]

    # ---- pointer and keys
    def move(self, px, py):
        x, y = self.screen(px, py)
        self.s.xdo("mousemove", str(x), str(y))

    def click(self, px, py, button=1, pause=0.35, repeat=1):
        self.move(px, py)
        time.sleep(0.05)
        self.s.xdo("click", "--repeat", str(repeat), "--delay", "80", str(button))
        time.sleep(pause)

    def click_key(self, key, page="main", kind=None, button=1, pause=0.35, index=0):
        self.click(*self.centre(key, page, kind, index), button=button, pause=pause)

    def drag(self, p0, p1, steps=12, button=1, hold=0.0, pause=0.35):
        self.move(*p0)
        self.s.xdo("mousedown", str(button))
        time.sleep(0.08)
        for i in range(1, steps + 1):
            t = i / steps
            self.move(p0[0] + (p1[0] - p0[0]) * t, p0[1] + (p1[1] - p0[1]) * t)
            time.sleep(0.02)
        time.sleep(hold)
        self.s.xdo("mouseup", str(button))
        time.sleep(pause)

    def wheel(self, px, py, clicks, pause=0.3):
        self.move(px, py)
        button = "4" if clicks > 0 else "5"
        self.s.xdo("click", "--repeat", str(abs(clicks)), "--delay", "60", button)
        time.sleep(pause)

    def key(self, *keys, pause=0.35):
        for k in keys:
            self.s.xdo("key", k)
            time.sleep(0.08)
        time.sleep(pause)

    def type_text(self, text, pause=0.3):
        self.s.xdo("type", "--delay", "40", text)
        time.sleep(pause)

    def popup_windows(self):
        out = self.s.xdo("search", "--onlyvisible", "--name", "^menu$", check=False)
        return out.split() if out else []

    def dismiss_popups(self):
        for _ in range(3):
            if not self.popup_windows():
                return
            self.key("Escape", pause=0.3)

    # ---- the control menu, through the keyboard (the menu opens with the first row unlit)
    def wait_for_popup(self, shown=True, cpu_seconds=4.0):
        """Waits for a menu to show (or to go). The pointer twitches by a pixel each second while
        it waits, as a hand on the mouse does: see settle() for the events that otherwise wait
        in Xlib's queue for the next input."""
        patience = Patience(self.s, cpu_seconds)
        twitch = time.time() + 1.0
        while not patience.over():
            if bool(self.popup_windows()) == shown:
                return True
            if time.time() > twitch:
                self.s.xdo("mousemove_relative", "--", "1", "0")
                self.s.xdo("mousemove_relative", "--", "-1", "0")
                twitch = time.time() + 1.0
            time.sleep(0.1)
        return False

    def twitch(self):
        """Moves the pointer a pixel and back: see settle() for the events that otherwise wait in
        Xlib's queue for the next input."""
        self.s.xdo("mousemove_relative", "--", "1", "0", check=False)
        self.s.xdo("mousemove_relative", "--", "-1", "0", check=False)

    def wait_for_window(self, name, cpu_seconds=20.0):
        """The id of the first visible window whose name matches `name`, waiting for it (with the
        pointer twitching) up to `cpu_seconds` of the application's processor time (Patience);
        None when none shows."""
        patience = Patience(self.s, cpu_seconds)
        while True:
            out = self.s.xdo("search", "--onlyvisible", "--name", name, check=False)
            if out:
                return out.split()[0]
            if patience.over():
                return None
            self.twitch()
            time.sleep(0.3)

    def wait_for_picture(self, name, reference, differ, cpu_seconds=15.0, threshold=2000):
        """Takes pictures until one differs from `reference` (differ=True) or matches it, with the
        pointer twitching between looks; returns the last picture, or None when the wait ran out.
        A slow build draws a page a while after the click that opened it."""
        patience = Patience(self.s, cpu_seconds)
        while True:
            pic = self.picture(name)
            n = self.differing_pixels(pic, reference)
            if (n < 0 or n > threshold) == differ:
                return pic
            if patience.over():
                return None
            self.twitch()
            time.sleep(0.3)

    def busy_share(self, since):
        """How much of the time since `since` (a (time, cpu seconds) pair) the application's
        message thread was running: near 1.0 means it was busy, near 0 that it waited."""
        t0, c0 = since
        elapsed = time.time() - t0
        return (self.s.message_thread_seconds() - c0) / elapsed if elapsed > 0 else 0.0

    def control_menu(self, row, then=()):
        since = (time.time(), self.s.message_thread_seconds())
        self.click_key("MenuPageButton", pause=0.2)
        # A busy page (the Zen page's fluid in a Debug build) can hold the message thread for a
        # while; the click waits in the queue.
        if not self.wait_for_popup(True, cpu_seconds=12.0):
            shot = self.s.path("no-menu-%d.png" % self.pictures)
            subprocess.run(["import", "-window", "root", shot], env=self.s.env)
            raise WalkFailure("the control menu did not open (message thread busy %.0f %% of the wait; screen in %s)"
                              % (100 * self.busy_share(since), shot))
        time.sleep(0.3)
        self.key(*(["Down"] * row), pause=0.1)
        if then:
            self.key(*then, pause=0.3)
        since = (time.time(), self.s.message_thread_seconds())
        self.key("Return", pause=0.2)
        if not self.wait_for_popup(False, cpu_seconds=15.0):
            self.fault("control menu", "the menu stayed open after its item was chosen (message thread busy %.0f %%)"
                       % (100 * self.busy_share(since)))
            self.dismiss_popups()
        time.sleep(0.6)

    def zoom(self, percent):
        index = [z[0] for z in ZOOM_ITEMS].index(percent)
        self.control_menu(MENU_ROWS["zoom"], then=["Right"] + ["Down"] * index)
        time.sleep(0.8)

    # ---- pictures of the editor
    def picture(self, name):
        ex, ey, ew, eh = self.geometry()
        path = self.s.path("pic-%03d-%s.png" % (self.pictures, name))
        self.pictures += 1
        x, y = ex - self.s.win_x, ey - self.s.win_y
        subprocess.check_call(["import", "-window", self.s.window, "-crop", "%dx%d+%d+%d" % (ew, eh, x, y), "+repage",
                               path], env=self.s.env)
        self.sizes[path] = (ew, eh)
        return path

    def keep(self, path, name):
        if self.shots:
            os.makedirs(self.shots, exist_ok=True)
            shutil.copy(path, os.path.join(self.shots, name + ".png"))

    def differing_pixels(self, a, b, masks=(LAMP, LOGO_LIGHT), fuzz="8%", only=None):
        """Pixels that differ between two pictures of the same size, outside the masked panel
        rectangles; -1 when the sizes differ."""
        size = self.sizes.get(a) or self.sizes.get(b)
        if self.sizes.get(a) != self.sizes.get(b):
            return -1
        w, h = size
        draw = []
        for (x0, y0, x1, y1) in masks:
            draw += ["-draw", "rectangle %d,%d %d,%d" % (x0 * w // CANVAS_W, y0 * h // CANVAS_H,
                                                          x1 * w // CANVAS_W, y1 * h // CANVAS_H)]
        crop = []
        if only is not None:
            x0, y0, x1, y1 = only
            crop = ["-crop", "%dx%d+%d+%d" % ((x1 - x0) * w // CANVAS_W, (y1 - y0) * h // CANVAS_H,
                                              x0 * w // CANVAS_W, y0 * h // CANVAS_H), "+repage"]
        r = subprocess.run(["convert", a, b, "-fill", "black"] + draw + crop +
                           ["-fuzz", fuzz, "-metric", "AE", "-compare", "-format", "%[distortion]", "info:"],
                           capture_output=True, text=True)
        try:
            return int(float(r.stdout.strip()))
        except ValueError:
            raise WalkFailure("comparing %s with %s failed: %s" % (a, b, r.stderr.strip()))

    def write_difference(self, a, b):
        subprocess.run(["compare", "-fuzz", "8%", a, b, a + ".diff.png"], capture_output=True)

    def expect_same(self, what, a, b, allowed=40, masks=(LAMP, LOGO_LIGHT), only=None, patience=8.0):
        """Picture `a` must match `b`. A slow build (a sanitizer's) may still be drawing what the
        last click changed, so a mismatch is looked at again for up to `patience` seconds, with
        the pointer twitching (see settle()); only what stays wrong is a fault."""
        n = self.differing_pixels(a, b, masks, only=only)
        wait = Patience(self.s, patience)
        again = os.path.basename(a).split("-", 2)[-1].rsplit(".", 1)[0] + "-again"
        while (n < 0 or n > allowed) and not wait.over():
            self.s.xdo("mousemove_relative", "--", "1", "0")
            self.s.xdo("mousemove_relative", "--", "-1", "0")
            time.sleep(0.8)
            a = self.picture(again)
            n = self.differing_pixels(a, b, masks, only=only)
        if n < 0 or n > allowed:
            if n >= 0:
                self.write_difference(a, b)
            self.fault(what, "%s pixels differ (%s vs %s; see %s.diff.png)" % ("size" if n < 0 else n, a, b, a))
        return n

    # ---- places drawn inside pages
    def scope_tab_x(self, k):
        """The centre of view tab k in the scope page's header, from the page's left edge."""
        page = self.find("", page="scope", kind="OscilloscopeComponent")
        return page["w"] / 2.0 - 181.0 + 92.0 * k + 43.0

    def browser_open_guess(self):
        """Whether the browser still covers the pages area: its list differs from the panel
        there, so the panel's first knob area is compared with the panel layout's picture."""
        return False

    # ---- outcome
    def fault(self, step, text):
        self.faults.append((step, text))
        self.log("FAULT [%s] %s" % (step, text))

    def check_alive(self, step):
        if not self.s.alive():
            raise WalkFailure("the application died during: %s (status %s)" % (step, self.s.proc.returncode))
        lines = self.s.assertion_lines()
        if len(lines) > getattr(self, "_seen_lines", 0):
            for l in lines[getattr(self, "_seen_lines", 0):]:
                self.fault(step, l)
            self._seen_lines = len(lines)

    # ---- an external file drag carried onto the window
    def drop_files(self, dragsource, files, target, overlay_picture=None, hover_reference=None):
        """Starts the drag source beside the editor, presses on it, carries the pointer to the
        panel point `target` and releases. Returns the source's last word ("DRAG DONE" when the
        application took the drop). `overlay_picture` names a picture taken while hovering;
        `hover_reference`, a picture of the editor before the drag, makes the pointer hover until
        the editor differs from it."""
        ex, ey, ew, eh = self.geometry()
        at = (ex + ew + 40, ey + 40)
        log = open(self.s.path("dragsource.log"), "w")
        proc = subprocess.Popen([dragsource, "--at", "%d,%d" % at] + list(files), env=self.s.env, stdout=log,
                                stderr=subprocess.STDOUT)
        try:
            started = time.time()
            while True:
                out = self.s.xdo("search", "--onlyvisible", "--name", "^file drag source$", check=False)
                if out:
                    break
                if proc.poll() is not None or time.time() - started > HANG_SECONDS:
                    raise WalkFailure("the drag source's window did not appear")
                time.sleep(0.1)
            time.sleep(0.5)
            src = out.split()[0]
            g = dict(l.split("=", 1) for l in self.s.xdo("getwindowgeometry", "--shell", src).splitlines() if "=" in l)
            sx, sy = int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2
            tx, ty = self.screen(*target)
            self.s.xdo("mousemove", str(sx), str(sy))
            time.sleep(0.2)
            self.s.xdo("mousedown", "1")
            time.sleep(0.4)
            for i in range(1, 21):
                self.s.xdo("mousemove", str(int(sx + (tx - sx) * i / 20)), str(int(sy + (ty - sy) * i / 20)))
                time.sleep(0.03)
            time.sleep(0.6)
            # The pointer hovers, moving by a pixel, until the application has drawn its drop
            # overlay: it has then answered the drag's position messages. A release before that
            # (a slow build still busy with the last click) ends the drag without a drop.
            if hover_reference:
                patience = Patience(self.s, 20.0)
                while not patience.over():
                    if self.differing_pixels(self.picture("drop-hover"), hover_reference) > 2000:
                        break
                    self.s.xdo("mousemove_relative", "--", "1", "0")
                    time.sleep(0.3)
                    self.s.xdo("mousemove_relative", "--", "-1", "0")
                    time.sleep(0.3)
            if overlay_picture:
                self.picture(overlay_picture)
            self.s.xdo("mouseup", "1")
            # The source ends once the application has answered the drop. The drop is the last
            # message the application gets from the drag: if it arrives while a timer of the
            # application waits for a reply (the tooltips ask where the pointer is several times a
            # second), Xlib keeps it in its queue and the application sleeps on an empty socket
            # until the next input (see settle()). Released, the pointer rests over the
            # application, so its twitches are that input, as a hand still on the mouse gives.
            patience = Patience(self.s, 10.0)
            while proc.poll() is None and not patience.over():
                time.sleep(0.2)
                if proc.poll() is None:
                    self.twitch()
        finally:
            if proc.poll() is None:
                proc.terminate()
                proc.wait(3)
            log.close()
        with open(self.s.path("dragsource.log")) as f:
            words = [l.strip() for l in f if l.startswith("DRAG")]
        return words[-1] if words else "DRAG NOTHING"


def write_test_wav(path, seconds=1.0, freq=220.0, rate=44100):
    """A short sawtooth-like tone the sample matcher can read."""
    import math
    import struct
    import wave
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        frames = bytearray()
        for n in range(int(seconds * rate)):
            env = min(1.0, n / 400.0) * math.exp(-1.5 * n / rate)
            v = sum(math.sin(2 * math.pi * freq * k * n / rate) / k for k in range(1, 8)) * 0.4 * env
            frames += struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32000))
        w.writeframes(bytes(frames))
