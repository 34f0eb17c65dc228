#!/usr/bin/env python3
"""Checks the factory preset data against each block's value ranges and rule-hit tables, the
record's units, and the programs' measured peaks.

    python3 tools/check_factory_presets.py [--report] [--data DIR] [--cli ORVELIN_CLI]

DIR (default tools/data/factory) holds blocks/*.txt (format in tools/factory_data.py),
embedded.txt (format in tools/gen_embedded_presets.py), checks/*.txt and peaks.tsv. A check
file belongs to the block file of the same name; checks/embedded.txt to the embedded texts,
where only range and outside lines apply. Exit code 0 when every check holds, 1 with one line
per failure, 2 when a file cannot be read. --report also prints which presets each rule hits.

Units: a field with a record range in fields.tsv (the fractions and detunes that applying
scales to their knobs) holds values inside it in every preset and every embedded text, but
for the presets an 'outside' line names.

Peaks: every row of peaks.tsv (written by tools/factory_peaks.py) lies below its bound
(PEAK_BOUND_DBFS for a program with a positive output trim, full scale for the others).
With --cli, the table must also hold a row for every program the built list has, measured on
the program as it is now (its preset text's digest), so a change to the data is measured anew.

A check file has four kinds of lines ('#' starts a comment):

    range FIELD: SELECTION: VALUES
        the presets that set FIELD in the data file are exactly SELECTION, and each value lies
        in VALUES: comma-separated numbers and inclusive ranges 'low..high' (switches as 0/1).
    rule ID [chain NAME]: when CONDITION [then FIELD = NUMBER, ...]
        a finishing rule, simulated in file order on every preset of the block: the rule hits a
        preset when CONDITION holds; its 'then' values are written, so later rules see them.
        In a chain only the first rule that hits acts; the chain's later rules are skipped.
    hits ID: SELECTION
        the presets rule ID hits are exactly SELECTION.
    outside FIELD: SELECTION
        the presets whose FIELD lies outside the field's record range (fields.tsv) are exactly
        SELECTION; without the line, none may.

SELECTION is 'all', 'none', 'count N', 'only REFS' or 'all but REFS', where REFS are
comma-separated preset numbers as they begin the code-stage name ("KEY 02") or whole names.

CONDITION combines with 'and', 'or', 'not' and parentheses:
    always
    name has "A" "B" ...      the code-stage name contains one of the keywords (a plain
                              case-sensitive substring test: "DEEP" contains "EP")
    tags has "A" ...          the code-stage tags string contains one of them
    text has "A" ...          the name contains one, or failing that the tags string does
    category is "X"           the code-stage category equals X
    arg is "X"                the category handed to the finishing step equals X
    finishes                  the preset goes through the finishing step (no 'finish: skip')
    FIELD <= NUMBER           also <, >=, >, ==, !=; compared in single precision

Each preset is simulated from its starting record: PresetData() (fields.tsv defaults) or a
template preset (the TEMPLATES block, its path 2 and 3 inherit fields completed), with the data
file's fields on top.
"""

import math
import re
import sys
from pathlib import Path

from factory_data import FACTORY_DATA, DataError, Record, f32, read_block, read_field_map
from factory_peaks import PeakError, read_programs, read_table
from gen_embedded_presets import read_paragraphs

# A program's positive output trim is applied after the rack's soft clip, where nothing else
# limits it: such a program peaks this far below full scale on its reference phrase, so that a
# converter's reconstruction between samples does not clip either. A program without a boost
# plays at the level its own sections and soft clip give it, which the level trims left alone;
# it only stays below full scale.
PEAK_BOUND_DBFS = -0.3
UNBOOSTED_PEAK_BOUND_DBFS = 0.0

# Path 2 and 3 fields that take the path 1 value while they hold their inherit sentinel, and the
# test for the sentinel.
INHERITED = [("VCF_CUTOFF", "SYNTH_VCF_CUTOFF"), ("VCF_RESO", "SYNTH_VCF_RESO"), ("HPF_CUTOFF", "s_hpf"),
             ("VCF_MODE", "SYNTH_VCF_MODE"), ("VCF_KBD_TRACK", "SYNTH_VCF_KBD_TRACK"),
             ("VCF_EG_INT", "SYNTH_VCF_EG_INT"), ("VEL_TO_FILTER", "SYNTH_VEL_TO_FILTER"),
             ("VCA_EG_MODE", "SYNTH_VCA_EG_MODE"), ("EG_ATTACK", "SYNTH_EG_ATTACK"),
             ("EG_DECAY", "SYNTH_EG_DECAY"), ("EG_SUSTAIN", "SYNTH_EG_SUSTAIN"),
             ("EG_RELEASE", "SYNTH_EG_RELEASE")]


class CheckError(Exception):
    pass


def resolve(state):
    for path in ("SYNTH_VCO2_", "SYNTH_VCO3_"):
        for role, source in INHERITED:
            name = path + role
            value = state[name]
            sentinel = value < -900 if role == "VCF_EG_INT" else value < 0
            if sentinel:
                state[name] = state[source]


# ---------------------------------------------------------------------------------------------
# Selections and value sets


def parse_refs(text, records, where):
    chosen = []
    for ref in (r.strip() for r in text.split(",")):
        if not ref:
            raise CheckError(f"{where}: empty preset reference")
        matches = [r for r in records if r.name == ref or r.name.startswith(ref + ":")]
        if len(matches) != 1:
            raise CheckError(f"{where}: '{ref}' names {'no' if not matches else 'more than one'} preset of the block")
        chosen.append(matches[0])
    return chosen


class Selection:
    def __init__(self, text, records, where):
        self.text = text.strip()
        self.count = None
        self.members = None
        words = self.text.split(None, 1)
        if self.text == "all":
            self.members = list(records)
        elif self.text == "none":
            self.members = []
        elif words and words[0] == "count" and len(words) == 2 and words[1].isdigit():
            self.count = int(words[1])
        elif words and words[0] == "only" and len(words) == 2:
            self.members = parse_refs(words[1], records, where)
        elif self.text.startswith("all but "):
            excluded = parse_refs(self.text[len("all but "):], records, where)
            self.members = [r for r in records if r not in excluded]
        else:
            raise CheckError(f"{where}: '{self.text}' is no selection (all, none, count N, only .., all but ..)")

    def mismatch(self, actual):
        """None when `actual` (records, in block order) fits, else a description."""
        if self.count is not None:
            if len(actual) == self.count:
                return None
            return f"{len(actual)} presets instead of {self.count}: {short_names(actual)}"
        missing = [r for r in self.members if r not in actual]
        extra = [r for r in actual if r not in self.members]
        if not missing and not extra:
            return None
        parts = []
        if missing:
            parts.append("missing " + short_names(missing))
        if extra:
            parts.append("unexpected " + short_names(extra))
        return "; ".join(parts)


def short_names(records):
    if not records:
        return "none"
    return ", ".join(r.name.split(":")[0] for r in records)


def parse_values(text, where):
    items = []
    for item in (i.strip() for i in text.split(",")):
        try:
            if ".." in item:
                low, high = item.split("..")
                items.append((f32(float(low)), f32(float(high))))
            else:
                items.append((f32(float(item)), f32(float(item))))
        except ValueError:
            raise CheckError(f"{where}: '{item}' is no value or range") from None
    return items


def in_values(value, items):
    value = f32(float(value))
    return any(low <= value <= high for low, high in items)


# ---------------------------------------------------------------------------------------------
# Conditions

TOKEN = re.compile(r'\s*(?:(?P<string>"[^"]*")|(?P<op><=|>=|==|!=|<|>|\(|\))|(?P<word>[^\s()<>=!"]+))')
COMPARE = {"<=": lambda a, b: a <= b, ">=": lambda a, b: a >= b, "==": lambda a, b: a == b,
           "!=": lambda a, b: a != b, "<": lambda a, b: a < b, ">": lambda a, b: a > b}


def tokenize(text, where):
    tokens = []
    position = 0
    text = text.rstrip()
    while position < len(text):
        match = TOKEN.match(text, position)
        if not match or match.end() == position:
            raise CheckError(f"{where}: cannot read the condition at '{text[position:]}'")
        position = match.end()
        kind = match.lastgroup
        value = match.group(kind)
        tokens.append((kind, value[1:-1] if kind == "string" else value))
    return tokens


class ConditionParser:
    def __init__(self, tokens, lookup, where):
        self.tokens = tokens
        self.position = 0
        self.lookup = lookup
        self.where = where

    def peek(self):
        return self.tokens[self.position] if self.position < len(self.tokens) else (None, None)

    def take(self):
        token = self.peek()
        if token[0] is None:
            raise CheckError(f"{self.where}: the condition ends too early")
        self.position += 1
        return token

    def expect_word(self, word):
        kind, value = self.take()
        if value != word:
            raise CheckError(f"{self.where}: expected '{word}', found '{value}'")

    def parse(self):
        node = self.parse_or()
        if self.position != len(self.tokens):
            raise CheckError(f"{self.where}: unexpected '{self.peek()[1]}' in the condition")
        return node

    def parse_or(self):
        node = self.parse_and()
        while self.peek() == ("word", "or"):
            self.take()
            left, right = node, self.parse_and()
            node = lambda s, l=left, r=right: l(s) or r(s)
        return node

    def parse_and(self):
        node = self.parse_not()
        while self.peek() == ("word", "and"):
            self.take()
            left, right = node, self.parse_not()
            node = lambda s, l=left, r=right: l(s) and r(s)
        return node

    def parse_not(self):
        if self.peek() == ("word", "not"):
            self.take()
            inner = self.parse_not()
            return lambda s: not inner(s)
        return self.parse_atom()

    def strings(self):
        words = []
        while self.peek()[0] == "string":
            words.append(self.take()[1])
        if not words:
            raise CheckError(f"{self.where}: 'has' needs at least one quoted keyword")
        return words

    def parse_atom(self):
        kind, value = self.take()
        if (kind, value) == ("op", "("):
            node = self.parse_or()
            if self.take() != ("op", ")"):
                raise CheckError(f"{self.where}: missing ')'")
            return node
        if kind != "word":
            raise CheckError(f"{self.where}: unexpected '{value}'")
        if value == "always":
            return lambda s: True
        if value == "finishes":
            return lambda s: s["@finish"]
        if value in ("name", "tags", "text"):
            self.expect_word("has")
            words = self.strings()
            if value == "name":
                return lambda s: any(w in s["@name"] for w in words)
            if value == "tags":
                return lambda s: any(w in s["@tags"] for w in words)
            return lambda s: any(w in s["@name"] for w in words) or any(w in s["@tags"] for w in words)
        if value in ("category", "arg"):
            self.expect_word("is")
            kind, text = self.take()
            if kind != "string":
                raise CheckError(f"{self.where}: '{value} is' needs a quoted text")
            key = "@category" if value == "category" else "@arg"
            return lambda s: s[key] == text
        field = self.lookup.get(value)
        if field is None:
            raise CheckError(f"{self.where}: '{value}' is no field or condition word")
        kind, op = self.take()
        if kind != "op" or op not in COMPARE:
            raise CheckError(f"{self.where}: expected a comparison after {value}")
        kind, number = self.take()
        try:
            threshold = f32(float(number))
        except ValueError:
            raise CheckError(f"{self.where}: '{number}' is no number") from None
        compare = COMPARE[op]
        return lambda s: compare(f32(float(s[field.name])), threshold)


# ---------------------------------------------------------------------------------------------


class Rule:
    def __init__(self, rule_id, chain, condition, actions, where):
        self.id = rule_id
        self.chain = chain
        self.condition = condition
        self.actions = actions
        self.where = where


def parse_rule(head, body, lookup, where):
    words = head.split()
    if not (len(words) == 2 or (len(words) == 4 and words[2] == "chain")):
        raise CheckError(f"{where}: a rule reads 'rule ID [chain NAME]: when ...'")
    rule_id = words[1]
    chain = words[3] if len(words) == 4 else None
    body = body.strip()
    if not body.startswith("when "):
        raise CheckError(f"{where}: a rule's condition starts with 'when'")
    condition_text, _, action_text = body[len("when "):].partition(" then ")
    condition = ConditionParser(tokenize(condition_text, where), lookup, where).parse()
    actions = []
    if action_text.strip():
        for assignment in action_text.split(","):
            name, equals, value = assignment.partition("=")
            field = lookup.get(name.strip())
            if field is None or not equals:
                raise CheckError(f"{where}: '{assignment.strip()}' is no 'FIELD = VALUE'")
            try:
                actions.append((field, f32(float(value))))
            except ValueError:
                raise CheckError(f"{where}: '{value.strip()}' is no number") from None
    return Rule(rule_id, chain, condition, actions, where)


def starting_state(record, fields, templates):
    if record.start is None:
        state = {f.name: f.default for f in fields}
    else:
        if templates is None:
            raise CheckError(f"{record.where}: starts from a template, but no TEMPLATES block was found")
        state = dict(templates[record.start])
    for field, value in record.values.items():
        state[field.name] = value
    state["@name"] = record.name
    state["@tags"] = record.tags if record.tags is not None else state.get("@tags", "Vintage")
    state["@category"] = record.category if record.category is not None else state.get("@category", "Keys")
    state["@arg"] = record.step_category
    state["@finish"] = record.finish
    return state


def template_states(blocks, fields):
    for block in blocks.values():
        if block.code == "TEMPLATES":
            states = []
            for record in block.records:
                state = {f.name: f.default for f in fields}
                for field, value in record.values.items():
                    state[field.name] = value
                resolve(state)
                state["@tags"] = record.tags if record.tags is not None else "Vintage"
                state["@category"] = record.category if record.category is not None else "Keys"
                states.append(state)
            return states
    return None


class CheckFile:
    """The lines of one check file, read against the presets they speak of."""

    def __init__(self):
        self.ranges = []
        self.rules = []
        self.hits = {}
        self.outside = {}


def read_check_file(check_path, records, lookup, with_rules=True):
    checks = CheckFile()
    errors = []
    if check_path is None:
        return checks, errors
    for number, raw in enumerate(check_path.read_text(encoding="utf-8").splitlines(), start=1):
        where = f"checks/{check_path.name}:{number}"
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        try:
            if line.startswith("range "):
                parts = line[len("range "):].split(":", 2)
                if len(parts) != 3:
                    raise CheckError(f"{where}: a range reads 'range FIELD: SELECTION: VALUES'")
                field = field_of(parts[0], lookup, where)
                checks.ranges.append((field, Selection(parts[1], records, where), parse_values(parts[2], where), where))
            elif line.startswith("outside "):
                head, colon, body = line.partition(":")
                field = field_of(head[len("outside "):], lookup, where)
                if field.record_range is None:
                    raise CheckError(f"{where}: {field.name} has no record range in fields.tsv")
                if field in checks.outside:
                    raise CheckError(f"{where}: a second outside line for {field.name}")
                checks.outside[field] = (Selection(body, records, where), where)
            elif with_rules and line.startswith("rule "):
                head, colon, body = line.partition(":")
                checks.rules.append(parse_rule(head, body, lookup, where))
            elif with_rules and line.startswith("hits "):
                head, colon, body = line.partition(":")
                rule_id = head[len("hits "):].strip()
                if rule_id in checks.hits:
                    raise CheckError(f"{where}: a second hit table for rule {rule_id}")
                checks.hits[rule_id] = (Selection(body, records, where), where)
            elif with_rules:
                raise CheckError(f"{where}: a line starts with range, rule, hits or outside")
            else:
                raise CheckError(f"{where}: a line starts with range or outside")
        except CheckError as error:
            errors.append(str(error))
    return checks, errors


def field_of(name, lookup, where):
    field = lookup.get(name.strip())
    if field is None:
        raise CheckError(f"{where}: '{name.strip()}' is no field of the preset record")
    return field


def check_ranges(records, checks):
    errors = []
    for field, selection, values, where in checks.ranges:
        setters = [r for r in records if field in r.values]
        problem = selection.mismatch(setters)
        if problem:
            errors.append(f"{where}: {field.name} set by the wrong presets: {problem}")
        for record in setters:
            value = record.values[field]
            if not in_values(value, values):
                errors.append(f"{record.lines[field]}: {field.name} {value:g} of '{record.name}' is outside "
                              f"the block's range ({where})")
    return errors


def check_units(records, fields, checks):
    """A value outside its field's record range is most often a knob value typed into the
    record: applying would scale it once more and the knob would clamp it."""
    errors = []
    for field in fields:
        if field.record_range is None:
            continue
        low, high = field.record_range
        actual = [r for r in records if field in r.values and not field.inherits(r.values[field])
                  and not low <= f32(float(r.values[field])) <= high]
        if field in checks.outside:
            selection, where = checks.outside[field]
            problem = selection.mismatch(actual)
            if problem:
                errors.append(f"{where}: {field.name} outside {low:g}..{high:g} in the wrong presets: {problem}")
            continue
        for record in actual:
            errors.append(f"{record.lines[field]}: {field.name} {record.values[field]:g} of '{record.name}' is outside "
                          f"the record's {low:g}..{high:g} (a knob value?)")
    return errors


def check_rules(block, checks, fields, templates, report):
    errors = []
    records = block.records
    rule_ids = {r.id for r in checks.rules}
    for rule_id, (selection, where) in checks.hits.items():
        if rule_id not in rule_ids:
            errors.append(f"{where}: no rule {rule_id} in the check file")

    hit_sets = {rule.id: [] for rule in checks.rules}
    for record in records:
        try:
            state = starting_state(record, fields, templates)
        except CheckError as error:
            errors.append(str(error))
            continue
        chains_done = set()
        for rule in checks.rules:
            if rule.chain is not None and rule.chain in chains_done:
                continue
            if rule.condition(state):
                hit_sets[rule.id].append(record)
                if rule.chain is not None:
                    chains_done.add(rule.chain)
                for field, value in rule.actions:
                    state[field.name] = value

    for rule in checks.rules:
        if report:
            print(f"{block.path.name}: {rule.id}: {short_names(hit_sets[rule.id])}")
        if rule.id in checks.hits:
            selection, where = checks.hits[rule.id]
            problem = selection.mismatch(hit_sets[rule.id])
            if problem:
                errors.append(f"{where}: rule {rule.id} does not come out: {problem}")
    return errors


def check_block(block, check_path, fields, lookup, templates, report):
    checks, errors = read_check_file(check_path, block.records, lookup)
    if errors:
        return errors
    return check_ranges(block.records, checks) + check_units(block.records, fields, checks) + \
        check_rules(block, checks, fields, templates, report)


def embedded_records(path, lookup):
    """The embedded texts as records: their names and the fields their paragraphs set."""
    records = []
    for paragraph in read_paragraphs(lookup, path):
        record = Record(paragraph["name"] or "", paragraph["where"])
        for name, value in paragraph["values"].items():
            record.values[lookup[name]] = value
            record.lines[lookup[name]] = paragraph["lines"][name]
        records.append(record)
    return records


def check_embedded(path, check_path, fields, lookup):
    records = embedded_records(path, lookup)
    checks, errors = read_check_file(check_path, records, lookup, with_rules=False)
    if errors:
        return errors
    return check_ranges(records, checks) + check_units(records, fields, checks)


def check_peaks(path, cli):
    """Every measured peak below its bound; with the CLI, a current measurement of every program."""
    errors = []
    rows = read_table(path)
    for row in rows.values():
        try:
            boosted = float(row["trim_db"]) > 0.0
        except ValueError:
            raise CheckError(f"{row['where']}: the trim {row['trim_db']!r} is no number") from None
        bound_dbfs = PEAK_BOUND_DBFS if boosted else UNBOOSTED_PEAK_BOUND_DBFS
        if not row["peak_value"] < 10.0 ** (bound_dbfs / 20.0):
            remedy = "lower its output trim (tools/data/factory_level_trims.tsv)" if boosted else "lower its volumes"
            errors.append(f"{row['where']}: '{row['name']}' peaks at {20.0 * math.log10(row['peak_value']):+.2f} dBFS "
                          f"on its {row['phrase']} phrase, over the {bound_dbfs:g} dBFS bound: {remedy}")
    if cli is None:
        return errors
    programs = read_programs(cli)
    for program in programs:
        row = rows.pop(program.key, None)
        if row is None:
            errors.append(f"{path.name}: no peak for {program.key} '{program.name}': run "
                          f"tools/factory_peaks.py CLI --only '{program.key}'")
        elif row["digest"] != program.digest:
            errors.append(f"{row['where']}: {program.key} '{program.name}' has changed since its peak was "
                          f"measured: run tools/factory_peaks.py CLI --only '{program.key}'")
    for row in rows.values():
        errors.append(f"{row['where']}: entry {row['entry']} '{row['name']}' is no program of the list")
    return errors


def option(argv, name):
    if name not in argv:
        return None
    index = argv.index(name)
    if index + 1 >= len(argv):
        raise CheckError(f"{name} needs a value")
    return argv[index + 1]


def main(argv):
    report = "--report" in argv
    try:
        data_option = option(argv, "--data")
        cli_option = option(argv, "--cli")
    except CheckError:
        print("usage: check_factory_presets.py [--report] [--data DIR] [--cli ORVELIN_CLI]", file=sys.stderr)
        return 2
    data = FACTORY_DATA if data_option is None else Path(data_option).resolve()
    cli = None if cli_option is None else Path(cli_option).resolve()
    try:
        fields, lookup = read_field_map()
        blocks = {path.stem: read_block(path, lookup) for path in sorted((data / "blocks").glob("*.txt"))}
        templates = template_states(blocks, fields)
        errors = []
        checks_dir = data / "checks"
        checks = sorted(checks_dir.glob("*.txt")) if checks_dir.is_dir() else []
        for check_path in checks:
            if check_path.stem != "embedded" and check_path.stem not in blocks:
                errors.append(f"{check_path.name}: no block file blocks/{check_path.name}")
        for stem, block in blocks.items():
            check_path = checks_dir / f"{stem}.txt"
            errors += check_block(block, check_path if check_path.is_file() else None, fields, lookup, templates,
                                  report)
        embedded = data / "embedded.txt"
        if embedded.is_file():
            check_path = checks_dir / "embedded.txt"
            errors += check_embedded(embedded, check_path if check_path.is_file() else None, fields, lookup)
        peaks = data / "peaks.tsv"
        if cli is not None and not peaks.is_file():
            raise CheckError(f"{peaks}: no peak table to compare the programs with")
        if peaks.is_file():
            errors += check_peaks(peaks, cli)
    except (DataError, CheckError, PeakError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    for error in errors:
        print(error)
    if errors:
        return 1
    print(f"factory data: {len(blocks)} block files, {len(checks)} check files, all checks hold")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
