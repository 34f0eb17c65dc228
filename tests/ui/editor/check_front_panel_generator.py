#!/usr/bin/env python3
"""The front-panel generator refuses artwork and children rows that would draw or place the panel
wrong: each case spoils one cell of the real data and names the message the generator must give.
Exit 1 if a spoilt row is taken in or the message is another."""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[3]
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(ROOT / "tests" / "support"))
import gen_front_panel as panel  # noqa: E402
from spoilt_data import refusal_failures  # noqa: E402


def set_cell(name, column, value):
    def spoil(items, children):
        next(item for item in items if item["name"] == name)[column] = value
    return spoil


def set_child_cell(name, column, value):
    def spoil(items, children):
        next(child for child in children if child["name"] == name)[column] = value
    return spoil


CASES = [
    # A misspelt or hidden control would leave the item measured from less than it frames.
    ("unknown control", set_cell("delayBox", "controls", "DELAY_TIME DELAY_FEEDBAK"),
     "DELAY_FEEDBAK is neither a section, a control nor a child"),
    ("hidden control", set_cell("voiceHeader", "controls", "SYNTH_DETUNE_MEMORY"), "is not placed on the panel"),
    ("section placed elsewhere", set_cell("lfo", "controls", "mpe"), "section mpe has no control placed"),
    # A width taken from something that is not an earlier frame has nothing to follow.
    ("within a later frame", set_cell("vibratoGroove", "within", "reverbBox"), "within names no earlier frame"),
    ("frame within a frame", set_cell("brass", "within", "synthesizer"), "a frame takes its width from its own"),
    # A line has no height, a box must have one.
    ("line with a bottom", set_cell("brassFilterGroove", "grow", "-8 6 -8 4"), "a line's grow ends in '-'"),
    ("box without a bottom", set_cell("master", "grow", "12 24 12 -"), "grow must be four whole numbers"),
    ("effect title without its box", set_cell("reverbBox", "textBox", ""), "an effect box's title, and only it"),
    ("name taken twice", set_cell("strings", "name", "brass"), "is empty or taken"),
    # A frame round a child placed from that frame would have no place to start from.
    ("frame round a tab", set_cell("lfo", "controls", "lfo1 lfo2 lfoTab1"), "no artwork can surround it"),
    ("child from nothing known", set_child_cell("joystick", "anchor", "JOYSTICK_INTENSTY"),
     "neither a control, an artwork item nor '-'"),
    ("child from a hidden control", set_child_cell("waveformDisplay1", "anchor", "SYNTH_VCO1_WAVE"),
     "is not placed on the panel"),
    ("child named like a control", set_child_cell("presetBar", "name", "KEY_HOLD"), "is empty or taken"),
    ("child without area", set_child_cell("oscTab2", "box", "208 1 0 23"), "box without area"),
    ("label without its box", set_child_cell("presetBar", "captionBox", ""), "a caption needs its box"),
]


def main():
    controls = panel.read_rows()
    panel.validate(controls)
    data = (panel.read_rows(panel.ART_DATA), panel.read_rows(panel.CHILD_DATA))
    failures = refusal_failures(data, CASES, lambda items, children: panel.resolve(controls, items, children),
                                panel.DataError)
    for line in failures:
        print(line, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
