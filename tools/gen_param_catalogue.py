#!/usr/bin/env python3
"""Writes src/processor/ParameterCatalogue.generated.cpp and ParameterIds.generated.h from the
tables in tools/data/, and through tools/gen_param_tables.py the preset, dice and sample-match
tables that the same rows drive.

    python3 tools/gen_param_catalogue.py           rewrite the generated files
    python3 tools/gen_param_catalogue.py --check   exit 1 if a generated file is out of date

The data files are the one place where parameters are defined; the generated C++ is committed so
that the build needs no Python. Family rows ("PERF_PAD{n}_X", "FX_SLOT_{n}_P{k}", ...) are expanded
here, so the C++ table holds every parameter as a plain row.

The header holds the counts and every ID as a constexpr table, plus where each family's instances
stand, so that code names parameters through VynDSP::pid("ID") and VynDSP::paramFamily("X_{n}")
(src/processor/ParameterIds.h) and a misspelt ID stops the build.
"""

import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "tools" / "data"
OUTPUT = ROOT / "src" / "processor" / "ParameterCatalogue.generated.cpp"
HEADER = ROOT / "src" / "processor" / "ParameterIds.generated.h"

KINDS = {"float": "Float", "choice": "Choice", "bool": "Bool", "int": "Int"}
# Choice lists whose texts live in a C++ table (written "@name" in choice_lists.tsv): the
# expressions that give the generated list its texts (nullptr: the waveform table) and its size.
CXX_LISTS = {
    "@waveInfos": ("nullptr", "WavetableBank::numWaves"),
    "@fxModules": ("FXModules::typeNames.data()", "FXModules::numTypes"),
}


def cxx_list(texts):
    """(texts, size) C++ expressions of a list held by a C++ table, or None for a list of texts."""
    return CXX_LISTS.get(texts)


class DataError(Exception):
    pass


def read_tsv(path):
    """Rows of a tab-separated file as dicts keyed by its header line; '#' lines are comments."""
    header = None
    rows = []
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        if len(cells) > len(header):
            raise DataError(f"{path.name}:{number}: {len(cells)} cells, header has {len(header)}")
        cells += [""] * (len(header) - len(cells))
        row = dict(zip(header, cells))
        row["_where"] = f"{path.name}:{number}"
        rows.append(row)
    return rows


def parse_range(text, where):
    try:
        first, last = text.split("..")
        return range(int(first), int(last) + 1)
    except ValueError:
        raise DataError(f"{where}: bad counter range '{text}'") from None


def parse_repeat(text, where):
    """'n=0..5 k=1..5' -> {'n': range(0, 6), 'k': range(1, 6)}"""
    counters = {}
    for part in text.split():
        name, _, span = part.partition("=")
        if name not in ("n", "k") or name in counters:
            raise DataError(f"{where}: bad repeat '{text}'")
        counters[name] = parse_range(span, where)
    if "k" in counters and "n" not in counters:
        raise DataError(f"{where}: k repeats only inside an n family")
    return counters


def expand_families(rows, families=None):
    """Replaces each run of family rows by its instances, n outermost, k innermost. When
    `families` is a list, one entry per family row is appended to it: the row's ID pattern, the
    index of its first instance, the n and k ranges and the rows between two n."""
    expanded = []
    i = 0
    while i < len(rows):
        row = rows[i]
        counters = parse_repeat(row["repeat"], row["_where"])
        if not counters:
            if "{" in row["id"] + row["name"]:
                raise DataError(f"{row['_where']}: placeholder without repeat")
            expanded.append(row)
            i += 1
            continue
        block = [row]
        while i + len(block) < len(rows):
            candidate = rows[i + len(block)]
            other = parse_repeat(candidate["repeat"], candidate["_where"])
            if other.get("n") != counters["n"]:
                break
            block.append(candidate)
        k_counts = [len(parse_repeat(t["repeat"], t["_where"]).get("k", [None])) for t in block]
        if families is not None:
            for position, template in enumerate(block):
                ks = parse_repeat(template["repeat"], template["_where"]).get("k")
                families.append({
                    "pattern": template["id"],
                    "first": len(expanded) + sum(k_counts[:position]),
                    "n": counters["n"],
                    "stride": sum(k_counts),
                    "k": ks,
                })
        for n in counters["n"]:
            for template in block:
                ks = parse_repeat(template["repeat"], template["_where"]).get("k", [None])
                for k in ks:
                    instance = dict(template)
                    for key in ("id", "name"):
                        value = instance[key].replace("{n}", str(n))
                        if k is not None:
                            value = value.replace("{k}", str(k))
                        if "{" in value:
                            raise DataError(f"{template['_where']}: unexpanded placeholder in {value}")
                        instance[key] = value
                    expanded.append(instance)
        i += len(block)
    return expanded


def number(text, where):
    try:
        value = float(text)
    except ValueError:
        raise DataError(f"{where}: '{text}' is not a number") from None
    return value


def float_literal(text, where):
    """The table's own decimal text as a C++ float literal, so no digits are lost or invented."""
    number(text, where)
    literal = text.strip()
    if "." not in literal and "e" not in literal.lower():
        literal += ".0"
    return literal + "f"


def c_string(text):
    for ch in text:
        if ord(ch) < 0x20 or ord(ch) > 0x7E:
            raise DataError(f"non-printable or non-ASCII character in '{text}'")
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def split_texts(text, where):
    texts = text.split("|")
    if any(not t for t in texts):
        raise DataError(f"{where}: empty choice text")
    return texts


def cxx_list_of_row(row, lists):
    choices = row["choices"]
    if not choices.startswith("@"):
        return None
    return next((cxx_list(e["texts"]) for e in lists if e["name"] == choices[1:]), None)


def choice_size(row, lists):
    choices = row["choices"]
    if choices.startswith("@"):
        entry = next(e for e in lists if e["name"] == choices[1:])
        return len(split_texts(entry["texts"], entry["_where"]))
    return len(split_texts(choices, row["_where"]))


def load(families=None):
    groups = read_tsv(DATA / "parameter_groups.tsv")
    lists = read_tsv(DATA / "choice_lists.tsv")
    rows = expand_families(read_tsv(DATA / "parameters.tsv"), families)
    return groups, lists, rows


def validate(groups, lists, rows):
    group_order = [g["id"] for g in groups]
    if len(set(group_order)) != len(group_order):
        raise DataError("duplicate group ID")
    list_sizes = {}
    for entry in lists:
        if cxx_list(entry["texts"]):
            list_sizes[entry["name"]] = None  # known only to the C++ table
        else:
            list_sizes[entry["name"]] = len(split_texts(entry["texts"], entry["_where"]))

    seen_ids = set()
    last_group = -1
    for row in rows:
        where = row["_where"]
        if row["id"] in seen_ids:
            raise DataError(f"{where}: duplicate ID {row['id']}")
        seen_ids.add(row["id"])
        if row["group"] not in group_order:
            raise DataError(f"{where}: unknown group {row['group']}")
        group = group_order.index(row["group"])
        if group < last_group:
            raise DataError(f"{where}: group {row['group']} out of order")
        last_group = group
        kind = row["kind"]
        if kind not in KINDS:
            raise DataError(f"{where}: unknown kind {kind}")
        if kind in ("float", "int"):
            low, high = number(row["min"], where), number(row["max"], where)
            default = number(row["default"], where)
            if not low < high or not low <= default <= high:
                raise DataError(f"{where}: range or default wrong")
        if kind == "int" and any(not number(row[c], where).is_integer() for c in ("min", "max", "default")):
            raise DataError(f"{where}: int row with a fraction")
        if kind == "float":
            if number(row["interval"], where) < 0 or number(row["skew"], where) <= 0:
                raise DataError(f"{where}: bad interval or skew")
        elif row["interval"] or row["skew"]:
            raise DataError(f"{where}: interval or skew on a {kind} row")
        if kind == "bool" and row["default"] not in ("on", "off"):
            raise DataError(f"{where}: bool default must be on or off")
        if kind == "choice":
            choices = row["choices"]
            if choices.startswith("@"):
                if choices[1:] not in list_sizes:
                    raise DataError(f"{where}: unknown list {choices}")
                size = list_sizes[choices[1:]]
            else:
                size = len(split_texts(choices, where))
            index = row["default"]
            if not index.isdigit() or (size is not None and int(index) >= size):
                raise DataError(f"{where}: choice default {index} outside its list")
        elif row["choices"]:
            raise DataError(f"{where}: choices on a {kind} row")
        if kind in ("bool", "choice") and (row["min"] or row["max"]):
            raise DataError(f"{where}: range on a {kind} row")
    for g in group_order:
        if not any(r["group"] == g for r in rows):
            raise DataError(f"group {g} has no rows")


def render(groups, lists, rows):
    out = []
    emit = out.append
    emit("// Generated by tools/gen_param_catalogue.py from tools/data/*.tsv: edit the data, then re-run.")
    emit("// clang-format off")
    emit('#include "processor/ParameterCatalogue.h"')
    emit("")
    emit('#include "dsp/effects/rack/FXModuleList.h"')
    emit('#include "dsp/voices/osc/WavetableBank.h"')
    emit("")
    emit("namespace VynDSP")
    emit("{")
    emit("")
    emit("namespace")
    emit("{")
    for entry in lists:
        if not cxx_list(entry["texts"]):
            texts = ", ".join(c_string(t) for t in split_texts(entry["texts"], entry["_where"]))
            emit(f"constexpr const char* {entry['name']}Texts[] = {{ {texts} }};")
    own_lists = {}
    for row in rows:
        if row["kind"] == "choice" and not row["choices"].startswith("@"):
            texts = split_texts(row["choices"], row["_where"])
            symbol = row["id"] + "_choices"
            own_lists[row["id"]] = symbol
            emit(f"constexpr const char* {symbol}Texts[] = {{ {', '.join(c_string(t) for t in texts)} }};")
            emit(f'const ParamChoiceList {symbol} {{ "", {symbol}Texts, {len(texts)} }};')
    emit("} // namespace")
    emit("")
    for entry in lists:
        name = entry["name"]
        if cxx_list(entry["texts"]):
            body = f'"{name}", {", ".join(cxx_list(entry["texts"]))}'
        else:
            body = f'"{name}", {name}Texts, {len(split_texts(entry["texts"], entry["_where"]))}'
        emit(f"const ParamChoiceList ParameterCatalogue::{name} {{ {body} }};")
    emit("")

    group_order = [g["id"] for g in groups]
    emit("const ParamGroup ParameterCatalogue::groups[numGroups] = {")
    for g in groups:
        members = [i for i, r in enumerate(rows) if r["group"] == g["id"]]
        emit(f"    {{ {c_string(g['id'])}, {c_string(g['name'])}, {members[0]}, {len(members)} }},")
    emit("};")
    emit("")
    emit("// index: ID, name, kind, min, max, interval, skew, default, choices, group")
    emit("const ParamRow ParameterCatalogue::rows[numParams] = {")
    for index, row in enumerate(rows):
        where = row["_where"]
        kind = row["kind"]
        if kind in ("float", "int"):
            low, high = float_literal(row["min"], where), float_literal(row["max"], where)
        elif kind == "bool":
            low, high = "0.0f", "1.0f"
        elif cxx_list_of_row(row, lists):
            low, high = "0.0f", f"float({cxx_list_of_row(row, lists)[1]} - 1)"
        else:
            low, high = "0.0f", f"{choice_size(row, lists) - 1}.0f"
        if kind == "float":
            interval, skew = float_literal(row["interval"], where), float_literal(row["skew"], where)
        else:
            interval, skew = "1.0f", "1.0f"  # whole steps
        if kind == "bool":
            default = "1.0f" if row["default"] == "on" else "0.0f"
        else:
            default = float_literal(row["default"], where)
        if kind == "choice":
            choices = row["choices"]
            choices = "&ParameterCatalogue::" + choices[1:] if choices.startswith("@") else "&" + own_lists[row["id"]]
        else:
            choices = "nullptr"
        emit(
            f"    /* {index:3d} */ {{ {c_string(row['id'])}, {c_string(row['name'])}, ParamKind::{KINDS[kind]}, "
            f"{low}, {high}, {interval}, {skew}, {default}, {choices}, {group_order.index(row['group'])} }},"
        )
    emit("};")
    emit("")
    emit("} // namespace VynDSP")
    return "\n".join(out) + "\n", len(rows)


def render_header(groups, rows, families):
    out = []
    emit = out.append
    emit("// Generated by tools/gen_param_catalogue.py from tools/data/*.tsv: edit the data, then re-run.")
    emit("// Read through processor/ParameterIds.h, which checks literal IDs against these tables.")
    emit("// clang-format off")
    emit("#pragma once")
    emit("")
    emit("#include <string_view>")
    emit("")
    emit("namespace VynDSP::generated")
    emit("{")
    emit("")
    emit(f"inline constexpr int numParams = {len(rows)};")
    emit(f"inline constexpr int numGroups = {len(groups)};")
    emit("")
    emit("// Every parameter ID, in the host's parameter order (the index of ParameterCatalogue::rows).")
    emit("inline constexpr std::string_view paramIds[numParams] = {")
    for index, row in enumerate(rows):
        emit(f"    /* {index:3d} */ {c_string(row['id'])},")
    emit("};")
    emit("")
    emit("// A family's instance (n, k) is paramIds[first + (n - nFirst) * stride + (k - kFirst)];")
    emit("// kCount 0: the family has no k counter.")
    emit("struct ParamFamilyLayout")
    emit("{")
    emit("    std::string_view pattern;")
    emit("    int first, nFirst, nCount, stride, kFirst, kCount;")
    emit("};")
    emit("")
    emit(f"inline constexpr int numParamFamilies = {len(families)};")
    emit("inline constexpr ParamFamilyLayout paramFamilies[numParamFamilies] = {")
    for f in families:
        n, k = f["n"], f["k"]
        k_first, k_count = (k.start, len(k)) if k is not None else (0, 0)
        emit(f"    {{ {c_string(f['pattern'])}, {f['first']}, {n.start}, {len(n)}, {f['stride']}, {k_first}, {k_count} }},")
    emit("};")
    emit("")
    emit("} // namespace VynDSP::generated")
    return "\n".join(out) + "\n"


def check_families(rows, families):
    """Each family entry must point at exactly its own instances."""
    for f in families:
        ks = f["k"] if f["k"] is not None else [None]
        for i, n in enumerate(f["n"]):
            for j, k in enumerate(ks):
                expected = f["pattern"].replace("{n}", str(n))
                if k is not None:
                    expected = expected.replace("{k}", str(k))
                if rows[f["first"] + i * f["stride"] + j]["id"] != expected:
                    raise DataError(f"family {f['pattern']}: instance {expected} out of place")


def main(argv):
    check = "--check" in argv[1:]
    try:
        families = []
        groups, lists, rows = load(families)
        validate(groups, lists, rows)
        check_families(rows, families)
        text, count = render(groups, lists, rows)
        header = render_header(groups, rows, families)
        # The preset, dice and hand-off tables come from the same rows.
        import gen_param_tables
        tables = gen_param_tables.outputs()
    except DataError as error:
        print(f"gen_param_catalogue: {error}", file=sys.stderr)
        return 2
    stale = []
    for path, wanted in [(OUTPUT, text), (HEADER, header)] + tables:
        current = path.read_text(encoding="utf-8") if path.exists() else None
        if current != wanted:
            stale.append(path)
            if not check:
                path.write_text(wanted, encoding="utf-8")
    if check:
        for path in stale:
            print(f"gen_param_catalogue: {path.relative_to(ROOT)} is out of date; re-run the generator",
                  file=sys.stderr)
        return 1 if stale else 0
    print(f"gen_param_catalogue: {count} parameters in {len(groups)} groups -> {OUTPUT.relative_to(ROOT)}, "
          f"{HEADER.relative_to(ROOT)}, " + ", ".join(str(path.relative_to(ROOT)) for path, _ in tables))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
