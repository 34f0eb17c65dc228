"""Reading the factory preset data: the field map (tools/data/factory/fields.tsv) and the block
data files (tools/data/factory/blocks/*.txt). Shared by gen_factory_presets.py and
check_factory_presets.py.

A block data file is a header of `key: value` lines, then one paragraph per preset:

    block: KEY                      three-letter code the names start with (or a word of its own)
    entries: 50-85                  list indices the block fills (omitted for the templates)
    function: buildKeysRecords      the generated C++ function
    output: src/presets/factory/generated/KeysRecords.cpp

    preset: KEY 02: Wurlitzer 200A  code-stage name; starts a record
    start: template 1               optional: starting record (default: PresetData())
    category: Keys                  optional code-stage category
    tags: Roland;SH101              optional code-stage tags (words joined by ";")
    step-category: Keys             optional text handed to the finishing step
    step-pattern: 10                optional sequencer pattern handed to the finishing step
    finish: skip                    optional: appended as built, without the finishing step
    SYNTH_VCF_CUTOFF: 4.6           a field (name from the field map), in record units

Blank lines and lines starting with '#' are ignored. Values run to the end of the line.
"""

import struct
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
FACTORY_DATA = ROOT / "tools" / "data" / "factory"
FIELD_MAP = FACTORY_DATA / "fields.tsv"
BLOCKS = FACTORY_DATA / "blocks"

HEADER_KEYS = {"block", "entries", "function", "output"}
RECORD_KEYS = {"start", "category", "tags", "step-category", "step-pattern", "finish"}
NUM_TEMPLATES = 3


class DataError(Exception):
    pass


def f32(value):
    """The value rounded to single precision, as the record stores it."""
    return struct.unpack("<f", struct.pack("<f", float(value)))[0]


class Field:
    def __init__(self, name, xml_key, member, kind, default, aliases, record_range=""):
        self.name = name
        self.xml_key = None if xml_key == "-" else xml_key
        self.member = member
        self.kind = kind
        self.default = parse_value(kind, default, f"default of {name}")
        self.aliases = aliases
        self.record_range = parse_span(record_range, f"record range of {name}") if record_range.strip() else None

    def inherits(self, value):
        """True for the sentinel by which a path 2 or 3 field (whose default is that sentinel)
        takes the path 1 value."""
        if self.default >= 0 or not self.name.startswith(("SYNTH_VCO2_", "SYNTH_VCO3_")):
            return False
        return value < (-900 if self.name.endswith("_VCF_EG_INT") else 0)


def parse_span(text, where):
    """'low..high' as a pair of single-precision values."""
    low, dots, high = text.strip().partition("..")
    try:
        span = (f32(float(low)), f32(float(high)))
    except ValueError:
        span = None
    if not dots or span is None or span[0] > span[1]:
        raise DataError(f"{where}: '{text.strip()}' is no span 'low..high'")
    return span


def parse_value(kind, text, where):
    text = text.strip()
    if kind == "bool":
        lowered = text.lower()
        if lowered in ("1", "true", "on"):
            return True
        if lowered in ("0", "false", "off"):
            return False
        raise DataError(f"{where}: '{text}' is not a switch value (0, 1, on, off, true, false)")
    if kind == "int":
        try:
            return int(text, 10)
        except ValueError:
            raise DataError(f"{where}: '{text}' is not a whole number") from None
    try:
        value = float(text)
    except ValueError:
        raise DataError(f"{where}: '{text}' is not a number") from None
    if value != value or value in (float("inf"), float("-inf")) or abs(f32(value)) == float("inf"):
        raise DataError(f"{where}: '{text}' is not a finite single-precision number")
    return f32(value)


def read_field_map(path=FIELD_MAP):
    """Fields in table order, and a lookup by field name, XML key and alias."""
    fields = []
    header = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            continue
        row = dict(zip(header, cells + [""] * (len(header) - len(cells))))
        fields.append(Field(row["field"], row["xml_key"], row["member"], row["type"], row["default"],
                            [a for a in row["aliases"].split(",") if a], row.get("record_range", "")))
    lookup = {}
    for field in fields:
        for name in [field.name, field.xml_key, *field.aliases]:
            if name is None:
                continue
            if name in lookup and lookup[name] is not field:
                raise DataError(f"{path.name}: '{name}' names two fields")
            lookup[name] = field
    return fields, lookup


class Record:
    def __init__(self, name, where):
        self.name = name
        self.where = where
        self.start = None  # template index, or None for PresetData()
        self.category = None
        self.tags = None
        self.step_category = None
        self.step_pattern = None
        self.finish = True
        self.values = {}  # Field -> value, in file order
        self.lines = {}  # Field -> line reference, for messages


class Block:
    def __init__(self, path):
        self.path = path
        self.code = None
        self.entries = None  # (first, last) list indices
        self.function = None
        self.output = None
        self.records = []

    @property
    def first_entry(self):
        return self.entries[0] if self.entries else None


def parse_entries(text, where):
    try:
        first, last = (int(x) for x in text.split("-"))
    except ValueError:
        raise DataError(f"{where}: entries must read 'first-last'") from None
    if last < first:
        raise DataError(f"{where}: entries run backwards")
    return first, last


def read_block(path, lookup):
    block = Block(path)
    record = None
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        where = f"{path.parent.name}/{path.name}:{number}"
        line = raw.rstrip()
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if ":" not in line:
            raise DataError(f"{where}: expected 'key: value'")
        key, _, value = line.partition(":")
        key = key.strip()
        value = value.strip()

        if key == "preset":
            if block.function is None:
                raise DataError(f"{where}: the header needs a 'function' line before the first preset")
            record = Record(value, where)
            block.records.append(record)
            continue
        if record is None:
            if key not in HEADER_KEYS:
                raise DataError(f"{where}: unknown header key '{key}'")
            if key == "block":
                block.code = value
            elif key == "entries":
                block.entries = parse_entries(value, where)
            elif key == "function":
                if not value.isidentifier():
                    raise DataError(f"{where}: '{value}' is no function name")
                block.function = value
            else:
                block.output = value
            continue

        if key in RECORD_KEYS:
            if key == "start":
                parts = value.split()
                if len(parts) != 2 or parts[0] != "template" or not parts[1].isdigit() \
                        or int(parts[1]) >= NUM_TEMPLATES:
                    raise DataError(f"{where}: start must read 'template 0' to 'template {NUM_TEMPLATES - 1}'")
                record.start = int(parts[1])
            elif key == "category":
                record.category = value
            elif key == "tags":
                record.tags = value
            elif key == "step-category":
                record.step_category = value
            elif key == "step-pattern":
                record.step_pattern = parse_value("int", value, where)
            elif key == "finish":
                if value != "skip":
                    raise DataError(f"{where}: finish can only be 'skip'")
                record.finish = False
            continue

        field = lookup.get(key)
        if field is None:
            raise DataError(f"{where}: '{key}' is no field of the preset record")
        if field in record.values:
            raise DataError(f"{where}: {field.name} set twice in '{record.name}'")
        record.values[field] = parse_value(field.kind, value, f"{where} ({field.name})")
        record.lines[field] = where

    validate_block(block)
    return block


def validate_block(block):
    where = block.path.name
    if block.code is None or block.function is None or block.output is None:
        raise DataError(f"{where}: the header needs block, function and output")
    if block.entries is not None:
        expected = block.entries[1] - block.entries[0] + 1
        if len(block.records) != expected:
            raise DataError(f"{where}: {len(block.records)} presets, entries {block.entries[0]}-"
                            f"{block.entries[1]} need {expected}")
    seen = set()
    for record in block.records:
        if record.name in seen:
            raise DataError(f"{record.where}: '{record.name}' appears twice")
        seen.add(record.name)
        if len(block.code) == 3 and block.code.isupper():
            prefix = record.name[:len(block.code) + 1]
            if prefix != block.code + " ":
                raise DataError(f"{record.where}: '{record.name}' does not start with '{block.code} '")
            number, colon, title = record.name[len(block.code) + 1:].partition(": ")
            if not colon or not number.isdigit() or len(number) not in (2, 3) or not title:
                raise DataError(f"{record.where}: '{record.name}' is no code-stage name "
                                f"('{block.code} NN: Title')")


def read_blocks(directory=BLOCKS, lookup=None):
    if lookup is None:
        _, lookup = read_field_map()
    return [read_block(path, lookup) for path in sorted(directory.glob("*.txt"))]
