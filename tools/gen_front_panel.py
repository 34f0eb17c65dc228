#!/usr/bin/env python3
"""Writes src/ui/editor/FrontPanelTable.generated.cpp from tools/data/front_panel_controls.tsv,
tools/data/front_panel_artwork.tsv and tools/data/front_panel_children.tsv.

    python3 tools/gen_front_panel.py           rewrite the generated file
    python3 tools/gen_front_panel.py --check   exit 1 if the generated file is out of date

The data file is the one place where a front-panel control's kind, tooltip, steps, section, bounds
and caption are written; the editor binds and places every control from the generated table, and
the panel artwork letters each caption in a box measured from its control. The artwork table places
the frames, the oscillator panel, the sub-headers, the grooves and the effect boxes from the
controls they surround or head, and the children table the components bound to no parameter (the
preset bar, the joystick, the strip tabs, the waveform displays) from the control or frame they
belong to, so no place on the panel is written twice.
"""

import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tools" / "data" / "front_panel_controls.tsv"
ART_DATA = ROOT / "tools" / "data" / "front_panel_artwork.tsv"
CHILD_DATA = ROOT / "tools" / "data" / "front_panel_children.tsv"
OUTPUT = ROOT / "src" / "ui" / "editor" / "FrontPanelTable.generated.cpp"

KINDS = {"knob", "selector", "toggle", "textButton", "outputPower", "combo", "route", "orbitButton"}
SECTIONS = ["header", "keyAssign", "flanger", "arp", "lfo1", "lfo2", "osc1", "osc2", "osc3", "synth", "brass",
            "strings", "master", "mpe"]
ART_KINDS = ["frame", "panel", "subHeader", "groove", "effectBox"]
LINES = {"subHeader", "groove"}


class DataError(Exception):
    pass


def read_rows(path=DATA):
    header = None
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        if len(cells) != len(header):
            raise DataError(f"{path.name}:{number}: {len(cells)} cells, header has {len(header)}")
        row = dict(zip(header, cells))
        row["_where"] = f"{path.name}:{number}"
        rows.append(row)
    return rows


def c_string(text):
    out = text.replace("\\", "\\\\").replace('"', '\\"')
    if any(ord(ch) > 127 for ch in out):
        raise DataError(f"non-ASCII text: {text}")
    return f'"{out}"'


def validate(rows):
    seen = set()
    for row in rows:
        where = row["_where"]
        if row["id"] in seen:
            raise DataError(f"{where}: duplicate ID {row['id']}")
        seen.add(row["id"])
        if row["kind"] not in KINDS:
            raise DataError(f"{where}: unknown kind {row['kind']}")
        if row["section"] not in SECTIONS:
            raise DataError(f"{where}: unknown section {row['section']}")
        bounds = [row[k] for k in "xywh"]
        if bounds != ["-"] * 4 and not all(b.isdigit() for b in bounds):
            raise DataError(f"{where}: bounds must be four whole numbers or four '-'")
        if (row["kind"] in ("selector", "combo")) != (row["items"] != ""):
            raise DataError(f"{where}: selectors and combo boxes, and only they, list items")
        if (row["kind"] == "textButton") != (row["text"] != ""):
            raise DataError(f"{where}: text buttons, and only they, have a text")
        caption_box(row)


def caption_box(row):
    """The caption's box relative to the control as four ints, or None for a control without one."""
    where = row["_where"]
    if (row["caption"] == "") != (row["captionBox"] == ""):
        raise DataError(f"{where}: a caption needs its box, and a box its caption")
    if row["caption"] == "":
        return None
    if row["x"] == "-":
        raise DataError(f"{where}: a caption needs a placed control to follow")
    try:
        dx, dy, w, h = (int(v) for v in row["captionBox"].split())
    except ValueError:
        raise DataError(f"{where}: caption box must be four whole numbers 'dx dy w h'") from None
    if w <= 0 or h <= 0:
        raise DataError(f"{where}: caption box without area")
    return dx, dy, w, h


def has_place(row):
    """Whether a control stands somewhere on the panel: placed, with an area."""
    return row["x"] != "-" and int(row["w"]) > 0 and int(row["h"]) > 0


def four_ints(text, where, what, last_may_be_dash=False):
    cells = text.split()
    try:
        if len(cells) != 4:
            raise ValueError
        values = [int(v) for v in cells[:3]]
        values.append(None if last_may_be_dash and cells[3] == "-" else int(cells[3]))
    except ValueError:
        raise DataError(f"{where}: {what}") from None
    return values


def resolve_artwork(controls, items, children):
    """Checks the artwork rows against the controls and children; returns them with `rows` (the
    indices of the placed controls each is measured from), `members` (the indices of the children
    it surrounds), `within` (an index or -1) and `grow` resolved."""
    index_of = {row["id"]: i for i, row in enumerate(controls)}
    child_of = {child["name"]: i for i, child in enumerate(children)}
    artwork_names = {item["name"] for item in items}
    names = {}
    resolved = []
    for item in items:
        where, kind, text = item["_where"], item["kind"], item["text"]
        if kind not in ART_KINDS:
            raise DataError(f"{where}: unknown kind {kind}")
        if item["name"] in names or not item["name"]:
            raise DataError(f"{where}: the name '{item['name']}' is empty or taken")
        if kind in ("panel", "groove") and text:
            raise DataError(f"{where}: a {kind} has no text")
        if kind == "subHeader" and not text:
            raise DataError(f"{where}: a sub-header needs its text")
        if item["highlighted"] not in ("", "yes"):
            raise DataError(f"{where}: highlighted is 'yes' or empty")
        if item["highlighted"] and kind not in ("frame", "subHeader"):
            raise DataError(f"{where}: only frames and sub-headers are highlighted")

        rows, members = [], []
        for token in item["controls"].split():
            if token in child_of:
                # A child measured from artwork could end up measured from itself.
                if children[child_of[token]]["anchor"] in artwork_names:
                    raise DataError(f"{where}: {token} is measured from artwork, so no artwork can surround it")
                if child_of[token] not in members:
                    members.append(child_of[token])
                continue
            if token in SECTIONS:
                found = [i for i, row in enumerate(controls) if row["section"] == token and has_place(row)]
                if not found:
                    raise DataError(f"{where}: section {token} has no control placed on the panel")
            elif token in index_of:
                if not has_place(controls[index_of[token]]):
                    raise DataError(f"{where}: {token} is not placed on the panel")
                found = [index_of[token]]
            else:
                raise DataError(f"{where}: {token} is neither a section, a control nor a child")
            rows += [i for i in found if i not in rows]
        if not rows:
            raise DataError(f"{where}: an item needs the controls it is measured from")

        within = -1
        if item["within"]:
            if kind == "frame":
                raise DataError(f"{where}: a frame takes its width from its own controls")
            frame = names.get(item["within"])
            if frame is None or resolved[frame]["kind"] != "frame":
                raise DataError(f"{where}: within names no earlier frame: {item['within']}")
            within = frame

        grow = four_ints(item["grow"], where, "grow must be four whole numbers 'left top right bottom'",
                         last_may_be_dash=kind in LINES)
        if (grow[3] is None) != (kind in LINES):
            raise DataError(f"{where}: a line's grow ends in '-', a box's in a number")

        text_box = None
        if (kind == "effectBox" and text != "") != (item["textBox"] != ""):
            raise DataError(f"{where}: an effect box's title, and only it, has a text box")
        if item["textBox"]:
            text_box = four_ints(item["textBox"], where, "text box must be four whole numbers 'dx dy w h'")
            if text_box[2] <= 0 or text_box[3] <= 0:
                raise DataError(f"{where}: text box without area")

        names[item["name"]] = len(resolved)
        resolved.append(dict(item, rows=rows, members=members, within=within, grow=[g or 0 for g in grow],
                             text_box=text_box))
    return resolved


def resolve_children(controls, children, artwork):
    """Checks the children rows; returns them with `anchor_control` and `anchor_artwork` (indices or
    -1; both -1 for the canvas), `box` and `caption_box` resolved."""
    index_of = {row["id"]: i for i, row in enumerate(controls)}
    artwork_of = {item["name"]: i for i, item in enumerate(artwork)}
    names = set()
    resolved = []
    for child in children:
        where, name, anchor = child["_where"], child["name"], child["anchor"]
        if not name or name in names or name in index_of or name in SECTIONS:
            raise DataError(f"{where}: the name '{name}' is empty or taken")
        names.add(name)
        anchor_control = anchor_artwork = -1
        if anchor in index_of:
            if not has_place(controls[index_of[anchor]]):
                raise DataError(f"{where}: {anchor} is not placed on the panel")
            anchor_control = index_of[anchor]
        elif anchor in artwork_of:
            anchor_artwork = artwork_of[anchor]
        elif anchor != "-":
            raise DataError(f"{where}: {anchor} is neither a control, an artwork item nor '-'")
        box = four_ints(child["box"], where, "box must be four whole numbers 'dx dy w h'")
        if box[2] <= 0 or box[3] <= 0:
            raise DataError(f"{where}: box without area")
        if (child["caption"] == "") != (child["captionBox"] == ""):
            raise DataError(f"{where}: a caption needs its box, and a box its caption")
        caption_box = None
        if child["captionBox"]:
            caption_box = four_ints(child["captionBox"], where, "caption box must be four whole numbers 'dx dy w h'")
            if caption_box[2] <= 0 or caption_box[3] <= 0:
                raise DataError(f"{where}: caption box without area")
        resolved.append(dict(child, anchor_control=anchor_control, anchor_artwork=anchor_artwork, box=box,
                             caption_box=caption_box))
    return resolved


def resolve(controls, items, children):
    """The artwork and children rows checked against the controls and each other."""
    artwork = resolve_artwork(controls, items, children)
    return artwork, resolve_children(controls, children, artwork)


def render(rows, artwork, children):
    lines = [
        "// Generated by tools/gen_front_panel.py from tools/data/front_panel_*.tsv; do not edit.",
        "",
        '#include "ui/editor/FrontPanelTable.h"',
        "",
        "namespace VynUI",
        "{",
        "// clang-format off",
        "const std::array<PanelControl, panelControlCount> panelControls {{",
    ]
    for row in rows:
        placed = row["x"] != "-"
        x, y, w, h = (row[k] if placed else "0" for k in "xywh")
        box = caption_box(row) or (0, 0, 0, 0)
        lines.append(
            f"    {{ {c_string(row['id'])}, ControlKind::{row['kind']}, {c_string(row['text'])}, "
            f"PanelSection::{row['section']}, {{ {x}, {y}, {w}, {h} }}, {'true' if placed else 'false'}, "
            f"{c_string(row['tooltip'])}, {c_string(row['items'])}, {c_string(row['caption'])}, "
            f"{{ {box[0]}, {box[1]}, {box[2]}, {box[3]} }} }},")
    lines += ["}};", f"static_assert(panelControlCount == {len(rows)});", ""]

    lines += ["namespace", "{", "// The controls and children each artwork item is measured from, by row."]
    for number, item in enumerate(artwork):
        lines.append(f"constexpr short artworkControls{number}[] {{ {', '.join(str(i) for i in item['rows'])} }};")
        if item["members"]:
            lines.append(
                f"constexpr short artworkChildren{number}[] {{ {', '.join(str(i) for i in item['members'])} }};")
    lines += ["} // namespace", "", "const std::array<PanelArtwork, panelArtworkCount> panelArtwork {{"]
    for number, item in enumerate(artwork):
        grow = ", ".join(str(g) for g in item["grow"])
        box = ", ".join(str(v) for v in (item["text_box"] or (0, 0, 0, 0)))
        lines.append(
            f"    {{ {c_string(item['name'])}, ArtworkKind::{item['kind']}, {c_string(item['text'])}, "
            f"{'true' if item['highlighted'] else 'false'}, artworkControls{number}, "
            f"{f'artworkChildren{number}' if item['members'] else '{}'}, {item['within']}, "
            f"{{ {grow} }}, {{ {box} }} }},")
    lines += ["}};", f"static_assert(panelArtworkCount == {len(artwork)});", ""]

    lines += ["const std::array<PanelChild, panelChildCount> panelChildren {{"]
    for child in children:
        box = ", ".join(str(v) for v in child["box"])
        label = ", ".join(str(v) for v in (child["caption_box"] or (0, 0, 0, 0)))
        lines.append(
            f"    {{ {c_string(child['name'])}, {child['anchor_control']}, {child['anchor_artwork']}, {{ {box} }}, "
            f"{c_string(child['caption'])}, {{ {label} }} }},")
    lines += ["}};", f"static_assert(panelChildCount == {len(children)});",
              "// clang-format on", "} // namespace VynUI", ""]
    return "\n".join(lines)


def main():
    try:
        rows = read_rows()
        validate(rows)
        artwork, children = resolve(rows, read_rows(ART_DATA), read_rows(CHILD_DATA))
    except DataError as error:
        print(f"gen_front_panel: {error}", file=sys.stderr)
        return 2
    text = render(rows, artwork, children)
    if "--check" in sys.argv[1:]:
        current = OUTPUT.read_text(encoding="utf-8") if OUTPUT.exists() else ""
        if current != text:
            print(f"{OUTPUT.relative_to(ROOT)} is out of date; run tools/gen_front_panel.py", file=sys.stderr)
            return 1
        print(f"{OUTPUT.relative_to(ROOT)} is up to date ({len(rows)} controls, {len(artwork)} artwork items, {len(children)} children)")
        return 0
    # Written beside it and renamed, so an interrupted run never leaves half a table to compile.
    temporary = OUTPUT.with_name(OUTPUT.name + ".tmp")
    temporary.write_text(text, encoding="utf-8")
    os.replace(temporary, OUTPUT)
    print(f"wrote {OUTPUT.relative_to(ROOT)} ({len(rows)} controls, {len(artwork)} artwork items, {len(children)} children)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
