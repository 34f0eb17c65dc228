#!/usr/bin/env python3
"""The parameter-table generator refuses rows that would write a wrong table: each case spoils
one cell of the real data and names the message the generator must give. Exit 1 if a spoilt row
is taken in or the message is another, or if the factory data's field map disagrees with the
parameter rows."""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(ROOT / "tests" / "support"))
import gen_param_tables as tables  # noqa: E402
from spoilt_data import refusal_failures  # noqa: E402


def row(rows, pid):
    return next(r for r in rows if r["id"] == pid)


def set_cell(pid, column, value):
    def spoil(rows, fields):
        row(rows, pid)[column] = value
    return spoil


def replace_in_cell(pid, column, old, new):
    def spoil(rows, fields):
        cell = row(rows, pid)[column]
        assert old in cell, cell
        row(rows, pid)[column] = cell.replace(old, new)
    return spoil


def run(rows, fields):
    apply, attributes, dice, handoff = tables.collect(rows, fields)
    tables.render_apply(apply)
    tables.render_attributes(attributes)
    tables.render_dice(dice)
    tables.render_handoff(handoff)


CASES = [
    # Two rows at one place would leave the order to chance.
    ("apply place taken twice", set_cell("SYNTH_VCO1_SCALE", "apply", "1 index"), "apply place 1 already taken"),
    ("dice place taken twice", set_cell("SYNTH_VCF_RESO", "dice", "1 range 0.5 0 0.68"), "dice place 1 already taken"),
    # A law that does not fit the parameter would convert the field into nonsense.
    ("flag law on a knob", set_cell("SYNTH_VCF_CUTOFF", "apply", "76 flag"), "law flag does not serve a float"),
    ("unknown law", set_cell("SYNTH_VCF_CUTOFF", "apply", "76 squared"), "unknown law 'squared'"),
    # Two fields in one attribute would make the file read back wrong.
    ("attribute key used twice", set_cell("SYNTH_VCO1_WAVE", "attribute", "2 s1"), "attribute s1 already used"),
    ("missing rule names nothing", replace_in_cell("SYNTH_VCO2_VCF_CUTOFF", "attribute", "=s10", "=s999"),
     "missing rule names no other attribute"),
    ("attribute without a field", set_cell("SEQ_ON", "field", ""), "an attribute without a record field"),
    ("field neither applied nor stored", set_cell("KEY_HOLD", "field", "keyHold"), "neither applied nor stored"),
    # The dice throw on the normalised scale of continuous parameters only.
    ("dice on a switch", set_cell("SYNTH_VCO1_ON", "dice", "99 range 0.5 0 1"), "continuous parameters only"),
    ("dice bounds reversed", set_cell("SYNTH_VCF_CUTOFF", "dice", "1 range 0.9 0.98 0.15"), "0 <= low < high <= 1"),
    ("handoff number on a switch", set_cell("SYNTH_OUTPUT", "handoff", "1 0.5"), "a switch takes on, off or a result field"),
    ("handoff condition without if", set_cell("SYNTH_VCO2_SCALE", "handoff", "9 vco2Scale vco2On"),
     "handoff conditions follow 'if'"),
    ("a family row with a table cell", set_cell("FX_SLOT_3_ON", "handoff", "200 off"), "a family row carries no handoff"),
]


def factory_field_map_disagreements(rows, fields):
    """The factory data names record fields through its own map (tools/data/factory/fields.tsv);
    where it names a parameter or an attribute, it must mean the same field and attribute as the
    parameter rows, or factory presets would set one field and applying read another."""
    factory = tables.catalogue.read_tsv(tables.DATA / "factory" / "fields.tsv")
    by_name = {entry["field"]: entry for entry in factory}
    by_key = {entry["xml_key"]: entry for entry in factory if entry["xml_key"] != "-"}
    wrong = []
    stored = [(r["id"], r["field"], r.get("attribute", "")) for r in rows if r.get("field", "")]
    stored += [(None, f["field"], f["attribute"]) for f in fields]
    for pid, field, attribute in stored:
        key = attribute.split()[1] if attribute else "-"
        entry = by_name.get(pid) or by_key.get(key)
        if entry is not None and (entry["member"], entry["xml_key"]) != (field, key):
            wrong.append(f"{pid or key}: {field} {key} here, {entry['member']} {entry['xml_key']} in the factory map")
    return wrong


def main():
    rows, fields = tables.load()
    failures = factory_field_map_disagreements(rows, fields)
    failures += refusal_failures((rows, fields), CASES, run, tables.DataError)
    for line in failures:
        print(line, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
