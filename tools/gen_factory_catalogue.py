#!/usr/bin/env python3
"""Writes the factory library's name tables from the data in tools/data/:

    src/presets/factory/FactoryCatalogue.generated.cpp    kFactoryMetadata    (factory_catalogue.tsv, factory_tags.tsv)
    src/presets/factory/FactoryLevelTrims.generated.cpp   kFactoryLevelTrims  (factory_level_trims.tsv)
    src/presets/factory/LegacyPresetNames.generated.cpp   kLegacyPresetNames  (legacy_preset_names.tsv)

    python3 tools/gen_factory_catalogue.py           rewrite the generated files
    python3 tools/gen_factory_catalogue.py --check   exit 1 if a generated file is out of date

The texts are copied byte for byte: favourites files, the level trims and the legacy names all
find presets by exact name, so a released name keeps its shortened title or odd punctuation.
The generated C++ is committed, so the build needs no Python.
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tools" / "data"
OUT_DIR = ROOT / "src" / "presets" / "factory"
CATALOGUE_OUT = OUT_DIR / "FactoryCatalogue.generated.cpp"
TRIMS_OUT = OUT_DIR / "FactoryLevelTrims.generated.cpp"
LEGACY_OUT = OUT_DIR / "LegacyPresetNames.generated.cpp"

NUM_ENTRIES = 586
NUM_TRIMS = 455
NUM_LEGACY = 55

# Where each block's entries stand in the factory list, and how its rows fall over the
# categories. The counts are checked, so a row moved to the wrong category or block shows.
BLOCKS = [
    ("SYN", 1, 49, {"Pad": 33, "Keys": 2, "Lead": 3, "FX/Texture": 6, "Pluck": 5}),
    ("KEY", 50, 85, {"Keys": 28, "Pluck": 8}),
    ("PAD", 86, 115, {"Pad": 23, "Strings": 7}),
    ("BAS", 116, 167, {"Bass": 52}),
    ("BRS", 168, 197, {"Brass": 30}),
    ("ARP", 198, 227, {"Arp/Seq": 30}),
    ("LED", 228, 255, {"Lead": 28}),
    ("EXP", 256, 285, {"FX/Texture": 28, "Pluck": 2}),
    ("ARC", 286, 325, {"Pad": 6, "Arp/Seq": 5, "Bass": 10, "Keys": 9, "Brass": 5, "Pluck": 1, "Strings": 4}),
    ("AST", 326, 360,
     {"Pad": 19, "Arp/Seq": 2, "Bass": 2, "Keys": 1, "Lead": 4, "FX/Texture": 2, "Pluck": 4, "Strings": 1}),
    ("SEQ", 361, 400, {"Arp/Seq": 40}),
    ("SPL", 401, 428, {"Split": 28}),
    ("MOD", 429, 458, {"Pad": 6, "Arp/Seq": 5, "Bass": 3, "Keys": 5, "Lead": 3, "FX/Texture": 5, "Pluck": 3}),
    ("RIV", 459, 558, {"Pad": 16, "Arp/Seq": 9, "Bass": 14, "Keys": 29, "Lead": 15, "FX/Texture": 3, "Brass": 5,
                       "Pluck": 6, "Split": 1, "Strings": 2}),
    ("integrated", 559, 585, {"Pad": 5, "Arp/Seq": 2, "Bass": 8, "Keys": 12}),
]
CATEGORY_TOTALS = {"Pad": 108, "Arp/Seq": 93, "Bass": 89, "Keys": 86, "Lead": 53, "FX/Texture": 44, "Brass": 40,
                   "Pluck": 29, "Split": 29, "Strings": 14}
DEFAULT_ROW = ("Default", "", "Classic;Analog;SynthPop;Electronic;Warm")
TRIM_RANGE = (-11.57, 11.95)
TRIM_SIGNS = {"negative": 240, "positive": 205, "inert": 10}  # inert: |trim| < 0.05, never applied


class DataError(Exception):
    pass


def read_tsv(path):
    """Rows of a tab-separated file as dicts keyed by its header line; '#' lines are comments
    and are returned apart, so a file can carry checks in its comments."""
    header = None
    rows, comments = [], []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        where = f"{path.name}:{number}"
        if line.startswith("#"):
            comments.append((where, line))
            continue
        if not line.strip():
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        if len(cells) != len(header):
            raise DataError(f"{where}: {len(cells)} cells, header has {len(header)}")
        row = dict(zip(header, cells))
        row["_where"] = where
        rows.append(row)
    return rows, comments


def check_text(text, where, what, allow_empty=False):
    if not text and not allow_empty:
        raise DataError(f"{where}: empty {what}")
    if any(not (" " <= c <= "~") for c in text):
        raise DataError(f"{where}: {what} {text!r} holds a character outside printable ASCII")
    if text != text.strip():
        raise DataError(f"{where}: {what} {text!r} starts or ends with a blank")


def check_tags(tags, where):
    check_text(tags, where, "tags")
    words = tags.split(";")
    if not 3 <= len(words) <= 10:
        raise DataError(f"{where}: {len(words)} tag words, want 3 to 10")
    for word in words:
        if not word or any(c.isspace() for c in word):
            raise DataError(f"{where}: tag word {word!r} is empty or holds a blank")


def entry_number(text, where):
    if not text.isdigit():
        raise DataError(f"{where}: entry {text!r} is not a list index")
    value = int(text)
    if value >= NUM_ENTRIES:
        raise DataError(f"{where}: entry {value} beyond the factory list")
    return value


def load_catalogue():
    rows, _ = read_tsv(DATA / "factory_catalogue.tsv")
    tag_rows, _ = read_tsv(DATA / "factory_tags.tsv")
    if [entry_number(r["entry"], r["_where"]) for r in rows] != list(range(NUM_ENTRIES)):
        raise DataError(f"factory_catalogue.tsv: rows must be the entries 0 to {NUM_ENTRIES - 1} in order")
    authored = {}
    for r in tag_rows:
        entry = entry_number(r["entry"], r["_where"])
        if entry in authored:
            raise DataError(f"{r['_where']}: entry {entry} tagged twice")
        if r["name"] != rows[entry]["name"]:
            raise DataError(f"{r['_where']}: entry {entry} is {rows[entry]['name']!r}, not {r['name']!r}")
        authored[entry] = (r["tags"], r["_where"])

    table = []
    for r in rows:
        where, entry = r["_where"], int(r["entry"])
        name, category, tags = r["name"], r["category"], r["tags"]
        check_text(name, where, "name")
        check_text(category, where, "category", allow_empty=entry == 0)
        if bool(tags) == (entry in authored):
            raise DataError(f"{where}: entry {entry} needs its tags in exactly one of the two files")
        if not tags:
            tags, where = authored[entry]
        check_tags(tags, where)
        table.append((name, category, tags))

    if table[0] != DEFAULT_ROW:
        raise DataError(f"factory_catalogue.tsv: entry 0 must be {DEFAULT_ROW}")
    names = [row[0] for row in table]
    if len(set(names)) != len(names):
        raise DataError("factory_catalogue.tsv: a name occurs twice; favourites could not tell the presets apart")
    totals = {}
    for name, category, _ in table[1:]:
        totals[category] = totals.get(category, 0) + 1
    if totals != CATEGORY_TOTALS:
        raise DataError(f"factory_catalogue.tsv: category totals {totals}, want {CATEGORY_TOTALS}")
    for code, first, last, wanted in BLOCKS:
        counts = {}
        for name, category, _ in table[first:last + 1]:
            counts[category] = counts.get(category, 0) + 1
        if counts != wanted:
            raise DataError(f"factory_catalogue.tsv: block {code} has {counts}, want {wanted}")
        if code != "integrated" and not all(n.startswith(code + " ") for n in names[first:last + 1]):
            raise DataError(f"factory_catalogue.tsv: block {code} holds a name without its prefix")
    return table


def load_legacy(table):
    rows, _ = read_tsv(DATA / "legacy_preset_names.tsv")
    if len(rows) != NUM_LEGACY:
        raise DataError(f"legacy_preset_names.tsv: {len(rows)} pairs, want {NUM_LEGACY}")
    final_names = {row[0] for row in table}
    pairs, seen = [], set()
    for r in rows:
        where, entry = r["_where"], entry_number(r["entry"], r["_where"])
        old, current = r["old_name"], r["current_name"]
        check_text(old, where, "old name")
        if current != table[entry][0]:
            raise DataError(f"{where}: entry {entry} is named {table[entry][0]!r}, not {current!r}")
        if old in seen:
            raise DataError(f"{where}: old name {old!r} twice")
        # An old name that is another preset's current name would move that preset's favourite.
        if old != current and old in final_names:
            raise DataError(f"{where}: old name {old!r} is a current name")
        seen.add(old)
        pairs.append((old, current))
    return pairs


def load_trims(table):
    rows, comments = read_tsv(DATA / "factory_level_trims.tsv")
    names = [row[0] for row in table]
    final_names = set(names)
    trims, by_entry, seen = [], set(), set()
    for r in rows:
        where = r["_where"]
        if bool(r["entry"]) == bool(r["name"]):
            raise DataError(f"{where}: give either an entry or a name")
        if r["entry"]:
            entry = entry_number(r["entry"], where)
            name = names[entry]
            by_entry.add(entry)
        else:
            name = r["name"]
            check_text(name, where, "name")
            # Rows by name are the ones no preset bears; a final name belongs in a row by entry.
            if name in final_names:
                raise DataError(f"{where}: {name!r} is entry {names.index(name)}; give its entry")
        if name in seen:
            raise DataError(f"{where}: {name!r} has two rows")
        seen.add(name)
        if not re.fullmatch(r"[+-]?\d+\.\d\d", r["trim_db"]):
            raise DataError(f"{where}: trim {r['trim_db']!r} is not a value with two decimals")
        trims.append((name, r["trim_db"].lstrip("+")))

    if len(trims) != NUM_TRIMS:
        raise DataError(f"factory_level_trims.tsv: {len(trims)} rows, want {NUM_TRIMS}")
    values = [float(v) for _, v in trims]
    if (min(values), max(values)) != TRIM_RANGE:
        raise DataError(f"factory_level_trims.tsv: trims span {min(values)}..{max(values)}, want {TRIM_RANGE}")
    signs = {"negative": sum(v <= -0.05 for v in values), "positive": sum(v >= 0.05 for v in values),
             "inert": sum(abs(v) < 0.05 for v in values)}
    if signs != TRIM_SIGNS:
        raise DataError(f"factory_level_trims.tsv: {signs}, want {TRIM_SIGNS}")

    listed = {}
    for where, line in comments:
        m = re.fullmatch(r"# no row (\S+): ([\d, ]+)", line)
        if m:
            listed[m.group(1)] = {int(v) for v in m.group(2).split(",")}
    for code, first, last, _ in BLOCKS:
        if code == "integrated":
            continue
        without = {e for e in range(first, last + 1) if e not in by_entry}
        if listed.get(code) != without:
            raise DataError(f"factory_level_trims.tsv: block {code} lacks rows for {sorted(without)}, "
                            f"its '# no row' line says {sorted(listed.get(code, []))}")
    if 0 in by_entry or any(e >= 559 for e in by_entry):
        raise DataError("factory_level_trims.tsv: entry 0 and the integrated presets have no rows")
    return sorted(trims, key=lambda t: t[0].encode("ascii"))


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def header(sources):
    return [f"// Generated by tools/gen_factory_catalogue.py from {sources}: edit the data, then re-run.",
            "// clang-format off"]


def render_catalogue(table):
    out = header("tools/data/factory_catalogue.tsv and factory_tags.tsv")
    out += ['#include "presets/factory/FactoryCatalogue.h"', "", "namespace VynDSP", "{", "",
            "// entry: name, category, tags",
            "constinit const std::array<FactoryMetadataRow, kFactoryMetadataRows> kFactoryMetadata = {{"]
    for i, (name, category, tags) in enumerate(table):
        out.append(f"    /* {i:3} */ {{{c_string(name)}, {c_string(category)}, {c_string(tags)}}},")
    out += ["}};", "", "} // namespace VynDSP", ""]
    return "\n".join(out)


def render_trims(trims):
    out = header("tools/data/factory_level_trims.tsv")
    out += ['#include "presets/factory/FactoryLevelTrims.h"', "", "namespace VynDSP", "{", "",
            "// Sorted by name in byte order.",
            "constinit const std::array<FactoryLevelTrim, kFactoryLevelTrimRows> kFactoryLevelTrims = {{"]
    for name, value in trims:
        out.append(f"    {{{c_string(name)}, {value}f}},")
    out += ["}};", "", "} // namespace VynDSP", ""]
    return "\n".join(out)


def render_legacy(pairs):
    out = header("tools/data/legacy_preset_names.tsv")
    out += ['#include "presets/factory/LegacyPresetNames.h"', "", "namespace VynDSP", "{", "",
            "// old name, current name; in insertion order",
            "constinit const std::array<LegacyPresetName, kLegacyPresetNameRows> kLegacyPresetNames = {{"]
    for old, current in pairs:
        out.append(f"    {{{c_string(old)}, {c_string(current)}}},")
    out += ["}};", "", "} // namespace VynDSP", ""]
    return "\n".join(out)


def main(argv):
    check = "--check" in argv[1:]
    try:
        table = load_catalogue()
        outputs = [(CATALOGUE_OUT, render_catalogue(table)),
                   (TRIMS_OUT, render_trims(load_trims(table))),
                   (LEGACY_OUT, render_legacy(load_legacy(table)))]
    except DataError as error:
        print(f"gen_factory_catalogue: {error}", file=sys.stderr)
        return 2
    stale = []
    for path, wanted in outputs:
        current = path.read_bytes() if path.exists() else None
        if current != wanted.encode("ascii"):
            stale.append(path)
            if not check:
                path.write_bytes(wanted.encode("ascii"))
    if check:
        for path in stale:
            print(f"gen_factory_catalogue: {path.relative_to(ROOT)} is out of date; re-run the generator",
                  file=sys.stderr)
        return 1 if stale else 0
    print(f"gen_factory_catalogue: {len(table)} catalogue rows, {NUM_TRIMS} trims, {NUM_LEGACY} legacy names -> "
          f"{', '.join(str(p.relative_to(ROOT)) for p, _ in outputs)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
