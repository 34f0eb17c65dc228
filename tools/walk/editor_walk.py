#!/usr/bin/env python3
"""Walks the whole editor of the standalone application as a new user would, under a private X
server and a private JACK server, in a fresh HOME.

usage: editor_walk.py --app ORVELIN --cli ORVELIN_CLI --dragsource ORVELIN_DRAGSOURCE
                      [--short] [--work DIR] [--shots DIR]

--short   every page opened and closed by its button, the browser, one audio-file drop, quit
          (the form CTest runs); without it the long walk: every kind of control, presets,
          save-as and favourite, rack, sequencer, pads, keyboard, joystick, scope views and an
          equalizer band, resizing and every zoom, quit, and a second start that must restore
          what the first one left.
--shots   keep the pictures of the panel and of every page there.

Exit status: 0 passed, 1 a fault was found (each printed as FAULT [step] ...), 77 skipped because
a tool is missing.
"""
import argparse
import glob
import os
import re
import sys
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from session import Patience, Session, Skip, WalkFailure  # noqa: E402
from walker import LAMP, LOGO_LIGHT, MENU_ROWS, PAGE_BUTTONS, ZOOM_ITEMS, Walker, write_test_wav  # noqa: E402

# The strip over the panel's top where the status message is drawn.
STATUS_STRIP = (80, 2, 1480, 34)


T0 = time.time()


def step(name):
    print("-- %5.1f s  %s" % (time.time() - T0, name), flush=True)


def open_close_pages(w, panel):
    """Every page by its button: its picture, and the panel as it was once it closes."""
    for page, button in PAGE_BUTTONS.items():
        step("page %s by its button" % page)
        # The Zen page's fluid keeps the message thread busy (most of all in a Debug build on a
        # loaded machine), so clicks while it shows take longer to arrive.
        pause = 3.0 if page == "zen" else 1.0
        w.click_key(button, pause=pause)
        # The page must be up before the button closes it: a slow build draws it late.
        shown = w.wait_for_picture("page-" + page, panel, differ=True)
        if shown is None:
            w.fault("page %s by its button" % page, "the page did not show")
            continue
        w.keep(shown, "page-" + page)
        w.click_key(button, pause=pause)
        w.move(1540, 715)
        time.sleep(0.8)
        w.expect_same("page %s closed by its button" % page, w.picture("after-" + page), panel)
        w.check_alive("page " + page)


def open_close_browser(w, panel):
    step("browser from the preset bar")
    bar = w.find("", kind="ElegantPresetBar")
    w.click(bar["x"] + 16, bar["y"] + bar["h"] / 2, pause=1.0)
    shown = w.wait_for_picture("browser", panel, differ=True)
    if shown is None:
        w.fault("browser", "the browser did not show")
        return
    w.keep(shown, "browser")
    w.click(bar["x"] + 16, bar["y"] + bar["h"] / 2, pause=1.0)
    w.move(1540, 715)
    time.sleep(0.4)
    w.expect_same("browser closed from the bar", w.picture("after-browser"), panel)
    w.check_alive("browser")


def drop_audio(w, args, panel=None, settle=True):
    step("drop an audio file")
    wav = w.s.path("tone.wav")
    write_test_wav(wav)
    if panel is None:
        # A slow build may still be closing the last page.
        w.settle()
        w.move(1540, 715)
        time.sleep(0.5)
        panel = w.picture("before-drop")
    threads = w.s.thread_count()
    word = w.drop_files(args.dragsource, [wav], (780, 300), overlay_picture="drop-overlay", hover_reference=panel)
    if word != "DRAG DONE":
        w.fault("drop", "the application did not finish the drop: " + word)
        return
    # The status line shows the analysis and then its result, and goes after a few seconds.
    # The analysis runs on a worker thread: a sanitizer build takes several times as long.
    shown = False
    patience = Patience(w.s, 30.0)
    while not patience.over():
        pic = w.picture("status")
        if w.differing_pixels(pic, panel, only=STATUS_STRIP) > 500:
            shown = True
            break
        w.twitch()
        time.sleep(0.2)
    if not shown:
        w.fault("drop", "no status line after the drop")
    if settle:
        # The analysis runs on threads of its own and, when they end, sets the sound and shows its
        # result; a sanitizer build takes far longer than the first message stays. Later pictures
        # must carry neither the result line nor a sound still about to change.
        patience = Patience(w.s, 120.0)
        while w.s.thread_count() > threads and not patience.over():
            w.twitch()
            time.sleep(0.5)
        if w.s.thread_count() > threads:
            w.fault("drop", "the analysis still runs after 120 s of the application's processor time")
        for _ in range(4):
            w.twitch()
            time.sleep(0.4)
        # The status line lasts 120 ticks of the editor's timer.
        w.move(1540, 715)
        patience = Patience(w.s, 40.0)
        while True:
            w.twitch()
            time.sleep(1.0)
            if w.differing_pixels(w.picture("status-gone"), panel, only=STATUS_STRIP) < 200:
                break
            if patience.over():
                w.fault("drop", "the status line is still drawn after 40 s of the application's processor time")
                break
    w.check_alive("drop")
    return shown


def quit_app(w, label):
    step("quit (%s)" % label)
    status = w.s.quit_app()
    if status != 0:
        w.fault("quit " + label, "exit status %d" % status)
    lines = w.s.assertion_lines()
    for l in lines[getattr(w, "_seen_lines", 0):]:
        w.fault("quit " + label, l)
    w._seen_lines = 0


def start(w, label):
    step("start (%s)" % label)
    for page in ("main", "seq", "rack", "scope", "perform", "zen", "browser"):
        w.layout(page)
    win = w.s.start_app()
    w.s.xdo("windowmove", win, "0", "0")
    time.sleep(0.8)
    w.move(1540, 715)
    time.sleep(0.5)


def short_walk(w, args):
    start(w, "first")
    panel = w.picture("panel")
    w.keep(panel, "panel-100")
    open_close_pages(w, panel)
    open_close_browser(w, panel)
    drop_audio(w, args, panel, settle=False)
    quit_app(w, "first")
    settings = os.path.join(w.s.home, ".config", "Orvelin.settings")
    if 'name="filterState"' not in open(settings, errors="replace").read():
        w.fault("quit", "the state was not saved into " + settings)


# ---------------------------------------------------------------- the long walk
def pages_by_menu(w, panel):
    for page in ("rack", "seq", "scope", "zen"):
        step("page %s from the control menu" % page)
        w.control_menu(MENU_ROWS[page])
        w.control_menu(MENU_ROWS[page])
        w.move(1540, 715)
        time.sleep(0.5)
        w.expect_same("page %s closed from the control menu" % page, w.picture("menu-after-" + page), panel)
        w.check_alive("menu " + page)


def panel_controls(w):
    step("knob drags and wheel")
    for key, dy in (("SYNTH_VCF_CUTOFF", -60), ("SYNTH_VCF_RESO", 40), ("REVERB_MIX", -30), ("FLANGER_SPEED", 25)):
        x, y = w.centre(key)
        w.drag((x, y), (x, y + dy), steps=10)
    for key, clicks in (("DELAY_MIX", 3), ("TOTAL_VOLUME", -2), ("BRASS_VCF_CUTOFF", 4)):
        w.wheel(*w.centre(key), clicks)
    time.sleep(0.8)  # the value readout ends
    w.check_alive("knobs")

    step("stepped selectors, tabs, LED zones, route toggles")
    for key in ("SYNTH_VCF_MODE", "LFO_WAVE", "ARP_MODE", "SYNTH_SUB_OCT"):
        r = w.find(key)
        w.click(r["x"] + r["w"] * 0.8, r["y"] + r["h"] / 2)
    for tab in ("OSC 2", "OSC 3", "OSC 1", "LFO 2", "LFO 1"):
        w.click_key(tab, kind="OscTabButton")
    r = w.find("OSC 3", kind="OscTabButton")
    w.click(r["x"] + 8, r["y"] + r["h"] / 2)  # its LED zone switches the oscillator
    w.click(r["x"] + 8, r["y"] + r["h"] / 2)
    r = w.find("", kind="LfoRouteToggle")
    for _ in range(3):
        w.click(r["x"] + r["w"] / 2, r["y"] + r["h"] / 2)
    for key in ("FLANGER_ROUTE_BRASS", "FLANGER_ROUTE_BRASS", "DELAY_PINGPONG", "DELAY_PINGPONG"):
        w.click_key(key)
    w.check_alive("selectors")

    step("right-click a knob: learning menu, dismissed")
    w.click_key("SYNTH_VCF_CUTOFF", button=3, pause=0.8)
    if not w.wait_for_popup(True):
        w.fault("learning menu", "no menu after a right click on a knob")
    w.dismiss_popups()
    w.move(1540, 715)
    time.sleep(0.6)
    w.check_alive("learning menu")


def preset_stepping(w):
    bar = w.find("", kind="ElegantPresetBar")
    by = bar["y"] + bar["h"] / 2
    step("presets: bar arrows, wheel, keys, bar menu")
    for _ in range(3):
        w.click(bar["x"] + bar["w"] - 10, by, pause=0.6)  # next
    w.click(bar["x"] + bar["w"] - 29, by, pause=0.6)  # previous
    w.wheel(bar["x"] + bar["w"] / 2, by, -2, pause=0.6)
    w.wheel(bar["x"] + bar["w"] / 2, by, 1, pause=0.6)
    w.move(1540, 715)
    w.key("Right", "Right", "Left", "n", "p", "bracketright", pause=0.6)
    w.click(bar["x"] + bar["w"] / 2, by, pause=0.8)  # the bar's menu of banks
    if not w.wait_for_popup(True):
        w.fault("bar menu", "no menu from the preset name")
    w.picture("bar-menu")
    if w.wait_for_popup(True, cpu_seconds=1.0):
        w.key("Down", "Down", "Right", "Down", "Return", pause=0.8)
    w.dismiss_popups()
    w.check_alive("preset stepping")


def browser_save_and_favourite(w, name):
    bar = w.find("", kind="ElegantPresetBar")
    bx, by = bar["x"] + 16, bar["y"] + bar["h"] / 2
    step("browser: search, load, save as, favourite")
    w.click(bx, by, pause=1.0)
    w.click_key("", page="browser", kind="juce::TextEditor", pause=0.4)
    w.type_text("bass", pause=0.8)
    row = w.find("", page="browser", kind="RowComponent")
    w.click(row["x"] + 200, row["y"] + row["h"] / 2, pause=1.0)  # one click loads, the browser stays
    w.click_key("Clear", page="browser", pause=0.5)
    w.picture("browser-search-loaded")
    w.click_key("SAVE AS...", page="browser", pause=0.3)
    # The save dialog is a window of its own; a sanitizer build takes seconds to show it, and a
    # dialog left open would hold every later click.
    dialog = w.wait_for_window("SAVE PRESET")
    w.picture("save-as-dialog")
    if not dialog:
        w.fault("save as", "no save dialog")
        w.key("Escape", pause=0.6)
        return
    time.sleep(0.5)
    g = dict(l.split("=", 1) for l in w.s.xdo("getwindowgeometry", "--shell", dialog).splitlines()
             if "=" in l)
    # Its name field sits under the "Preset Name:" label, about 104 pixels below the dialog's top.
    w.s.xdo("mousemove", str(int(g["X"]) + int(g["WIDTH"]) // 2), str(int(g["Y"]) + 104))
    w.s.xdo("click", "1")
    time.sleep(0.3)
    w.key("ctrl+a", pause=0.1)
    w.type_text(name, pause=0.4)
    w.picture("save-as-named")
    w.key("Return", pause=0.3)
    patience = Patience(w.s, 20.0)
    while w.s.xdo("search", "--onlyvisible", "--name", "SAVE PRESET", check=False) and not patience.over():
        w.twitch()
        time.sleep(0.3)
    if w.s.xdo("search", "--onlyvisible", "--name", "SAVE PRESET", check=False):
        w.fault("save as", "the save dialog stayed open after Return")
        w.key("Escape", pause=0.6)
    w.picture("save-as-done")
    w.dismiss_popups()
    if w.browser_open_guess():
        w.key("Escape", pause=0.6)
    # A saved preset starts as a favourite: the bar's heart takes it out and puts it back.
    w.click(bar["x"] + 45, by, pause=0.8)
    w.click(bar["x"] + 45, by, pause=0.8)
    w.move(1540, 715)
    w.check_alive("save and favourite")


def rack_page(w):
    """On the "Default" sound: a module in the first slot, the others empty."""
    step("rack: add modules, drag one, module menu, step chains, lock")
    w.click_key("FxPageButton", pause=1.0)
    for index in (4, 3):
        w.click_key("add_module", page="rack", index=index, pause=0.8)
        w.picture("rack-selector-%d" % index)
        if not w.wait_for_popup(True):
            w.fault("rack", "no module selector from an empty slot")
            continue
        w.key(*(["Down"] * (3 + index)), pause=0.1)
        w.key("Return", pause=0.8)
        w.dismiss_popups()
    before = w.picture("rack-before-drag")
    # The first module, taken by its head, goes to the third place.
    w.drag((120, 150), (600, 150), steps=24, pause=1.0)
    if w.wait_for_picture("rack-dragged", before, differ=True) is None:
        w.fault("rack", "dragging the first module by its head moved nothing")
    w.click_key("options", page="rack", pause=0.8)
    w.dismiss_popups()
    bar = w.find("", page="rack", kind="CapsulePresetBar")
    for _ in range(2):
        w.click(bar["x"] + bar["w"] - 10, bar["y"] + bar["h"] / 2, pause=0.8)
    w.click_key("LockIconButton", page="rack", pause=0.5)
    rack = w.picture("rack-done")
    w.click_key("FxPageButton", pause=1.0)
    w.check_alive("rack")
    return rack


def sequencer_page(w):
    step("sequencer: draw steps, step patterns, lock")
    w.click_key("SeqPageButton", pause=1.0)
    w.drag((260, 330), (900, 220), steps=30, pause=0.6)
    w.drag((300, 250), (700, 350), steps=20, button=3, pause=0.6)
    w.dismiss_popups()
    bar = w.find("", page="seq", kind="CapsulePresetBar")
    for _ in range(3):
        w.click(bar["x"] + bar["w"] - 10, bar["y"] + bar["h"] / 2, pause=0.6)
    w.click_key("LockIconButton", page="seq", pause=0.5)
    seq = w.picture("seq-done")
    w.click_key("SeqPageButton", pause=1.0)
    w.check_alive("sequencer")
    return seq


def perform_page(w):
    step("perform: drag the XY pads")
    w.click_key("PerformPageButton", pause=1.0)
    for i, (x0, x1) in enumerate(((150, 330), (500, 700), (860, 1060), (1220, 1420))):
        w.drag((x0, 420), (x1, 260 + 40 * i), steps=15, pause=0.4)
    pads = w.picture("pads")
    w.click_key("PerformPageButton", pause=1.0)
    w.check_alive("perform")
    return pads


def keyboard_and_joystick(w):
    step("keyboard and joystick")
    kb = w.find("", kind="KeyboardComponent")
    for i in range(6):
        w.click(kb["x"] + 300 + 37 * i, kb["y"] + kb["h"] - 25, pause=0.15)
    w.drag((kb["x"] + 300, kb["y"] + kb["h"] - 25), (kb["x"] + 700, kb["y"] + kb["h"] - 25), steps=20)
    js = w.find("", kind="JoystickComponent")
    w.click_key("JOYSTICK_BOUNCE", pause=0.4)
    cx, cy = js["x"] + js["w"] / 2, js["y"] + js["h"] / 2 - 10
    w.drag((cx, cy), (cx + 50, cy - 45), steps=6, pause=2.0)
    w.click_key("JOYSTICK_BOUNCE", pause=1.5)
    w.check_alive("keyboard and joystick")


def scope_page(w):
    step("scope: every view, an equalizer band")
    w.click_key("ScopePageButton", pause=1.0)
    page = w.find("", page="scope", kind="OscilloscopeComponent")
    # The view tabs sit in the page's header, right of its title.
    for k, view in enumerate(("wave", "eq", "xy", "spectrum")):
        w.click(page["x"] + w.scope_tab_x(k), page["y"] + 20, pause=0.8)
        w.keep(w.picture("scope-" + view), "page-scope-" + view)
        if view == "eq":
            w.click(page["x"] + 700, page["y"] + 200, repeat=2, pause=0.8)
            w.keep(w.picture("scope-eq-band"), "page-scope-eq-band")
    w.click(page["x"] + w.scope_tab_x(0), page["y"] + 20, pause=0.5)
    w.click_key("ScopePageButton", pause=1.0)
    w.check_alive("scope")


def resize_and_zoom(w, first):
    step("resize by the corner")
    x, y, ww, wh = w.s.refresh_geometry()
    w.s.xdo("mousemove", str(x + ww - 2), str(y + wh - 2))
    w.s.xdo("mousedown", "1")
    for i in range(1, 11):
        w.s.xdo("mousemove", str(x + ww - 2 + 30 * i), str(y + wh - 2 + 14 * i))
        time.sleep(0.03)
    w.s.xdo("mouseup", "1")
    if not w.settle():
        w.fault("resize", "the window was still changing after 20 s of the application's processor time since the corner drag")
    w.picture("resized-by-corner")
    step("every zoom item")
    for percent, ew, eh in ZOOM_ITEMS:
        w.zoom(percent)
        got = tuple(w.editor_size())
        if abs(got[0] - ew) > 2 or abs(got[1] - eh) > 2:
            w.fault("zoom %d" % percent, "editor is %dx%d, not %dx%d" % (got + (ew, eh)))
        if percent == 200:
            w.move(1540, 715)
            time.sleep(0.5)
            w.keep(w.picture("panel-200"), "panel-200")
    w.zoom(100)
    w.move(1540, 715)
    time.sleep(0.6)
    w.expect_same("zoom back to 100 %", w.picture("zoom-back"), first)
    w.check_alive("zoom")


def user_files(home):
    root = os.path.join(home, ".config", "Orvelin")
    return {os.path.relpath(p, root) for p in glob.glob(os.path.join(root, "**"), recursive=True)
            if os.path.isfile(p)}


def long_walk(w, args):
    only = set(args.steps.split(",")) if args.steps else None
    wanted = lambda name: only is None or name in only
    start(w, "first")
    # A new processor opens a little under 100 %; the walk starts from the standard size.
    w.zoom(100)
    # The panel every later picture is compared with: taken once the new size is drawn and the
    # menu button has let go of its highlight.
    w.settle()
    w.move(1540, 715)
    time.sleep(0.5)
    panel = w.picture("panel")
    w.keep(panel, "panel-100")
    if wanted("pages"):
        open_close_pages(w, panel)
        pages_by_menu(w, panel)
        open_close_browser(w, panel)
    if wanted("controls"):
        panel_controls(w)
    # The rack and the sequencer are locked before the presets change, so they keep what the walk
    # gave them.
    if wanted("rack"):
        rack_page(w)
    if wanted("seq"):
        sequencer_page(w)
    if wanted("presets"):
        preset_stepping(w)
    saved_name = "Walk Saved %d" % os.getpid()
    if wanted("save"):
        browser_save_and_favourite(w, saved_name)
    if wanted("perform"):
        perform_page(w)
    if wanted("keys"):
        keyboard_and_joystick(w)
    if wanted("scope"):
        scope_page(w)
    if wanted("drop"):
        drop_audio(w, args)
    if wanted("zoom"):
        resize_and_zoom(w, w.picture("before-zoom"))
    # What the second start must bring back: the pads, the rack's order and lock, the
    # sequencer's lock, as they are now.
    finals = {}
    for page, button in (("perform", "PerformPageButton"), ("rack", "FxPageButton"), ("seq", "SeqPageButton")):
        w.click_key(button, pause=1.0)
        finals[page] = w.picture("final-" + page)
        w.click_key(button, pause=1.0)
    size_before = tuple(w.editor_size())
    quit_app(w, "first")

    files = user_files(w.s.home)
    print("user files after the first run: " + ", ".join(sorted(files)), flush=True)
    if wanted("save"):
        presets = os.path.join(w.s.home, ".config", "Orvelin", "user_presets.xml")
        if not os.path.exists(presets) or saved_name not in open(presets, errors="replace").read():
            w.fault("save as", "%r is not in %s" % (saved_name, presets))
        favs = os.path.join(w.s.home, ".config", "Orvelin", "favorites.xml")
        if not os.path.exists(favs) or saved_name not in open(favs, errors="replace").read():
            w.fault("favourite", "%r is not in %s" % (saved_name, favs))

    start(w, "second")
    size = tuple(w.editor_size())
    if size != size_before:
        w.fault("restart", "editor restored at %dx%d, not %dx%d" % (size + size_before))
    # Pads: the pads area; rack: its lock and the modules in their places (the name of the last
    # chain stepped to is not part of the saved state); sequencer: its lock, the steps drawn and
    # its knobs.
    regions = {"perform": [(47, 122, 1513, 526)], "rack": [(47, 82, 200, 122), (47, 122, 1513, 526)],
               "seq": [(47, 82, 1513, 526)]}
    for page, button in (("perform", "PerformPageButton"), ("rack", "FxPageButton"), ("seq", "SeqPageButton")):
        w.click_key(button, pause=1.0)
        for region in regions[page]:
            w.expect_same("%s restored" % page, w.picture(page + "-again"), finals[page], allowed=200, only=region)
        w.click_key(button, pause=1.0)
    w.move(1540, 715)
    time.sleep(0.8)
    open_close_pages(w, w.picture("panel-second"))
    quit_app(w, "second")


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--app", required=True)
    p.add_argument("--cli", required=True)
    p.add_argument("--dragsource", required=True)
    p.add_argument("--short", action="store_true")
    p.add_argument("--work")
    p.add_argument("--shots")
    p.add_argument("--steps", help="long walk only: a comma-separated choice of pages,controls,presets,save,"
                   "rack,seq,perform,keys,scope,drop,zoom")
    args = p.parse_args()
    try:
        session = Session(args.app, work=args.work)
    except Skip as e:
        print("SKIP: editor walk: %s" % e, file=sys.stderr)
        return 77
    w = Walker(session, args.cli, shots=args.shots)
    started = time.time()
    try:
        session.start_servers()
        session.fresh_home()
        (short_walk if args.short else long_walk)(w, args)
    except Skip as e:
        session.close()
        print("SKIP: editor walk: %s" % e, file=sys.stderr)
        return 77
    except WalkFailure as e:
        w.fault("walk", str(e))
    except Exception:
        w.fault("walk", traceback.format_exc())
    finally:
        session.close()
    print("work folder: %s (%.0f s)" % (session.work, time.time() - started))
    if w.faults:
        print("FAIL: editor walk: %d fault(s)" % len(w.faults), file=sys.stderr)
        for where, text in w.faults:
            print("  [%s] %s" % (where, text), file=sys.stderr)
        return 1
    print("PASS: editor walk (%s)" % ("short" if args.short else "long"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
