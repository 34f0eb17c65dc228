#!/usr/bin/env python3
"""The front-panel generator refuses artwork rows that would draw the panel wrong: each case spoils
one cell of the real artwork data and names the message the generator must give. Exit 1 if a
spoilt row is taken in or the message is another."""

import copy
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[3] / "tools"))
import gen_front_panel as panel  # noqa: E402


def set_cell(name, column, value):
    def spoil(items):
        next(item for item in items if item["name"] == name)[column] = value
    return spoil


CASES = [
    # A misspelt or hidden control would leave the item measured from less than it frames.
    ("unknown control", set_cell("delayBox", "controls", "DELAY_TIME DELAY_FEEDBAK"),
     "DELAY_FEEDBAK is neither a section nor a control"),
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
]


def main():
    controls = panel.read_rows()
    panel.validate(controls)
    items = panel.read_rows(panel.ART_DATA)
    panel.resolve_artwork(controls, copy.deepcopy(items))  # the real data is taken in
    failures = 0
    for name, spoil, expected in CASES:
        spoilt = copy.deepcopy(items)
        spoil(spoilt)
        try:
            panel.resolve_artwork(controls, spoilt)
            print(f"{name}: taken in", file=sys.stderr)
            failures += 1
        except panel.DataError as error:
            if expected not in str(error):
                print(f"{name}: '{error}' does not say '{expected}'", file=sys.stderr)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
