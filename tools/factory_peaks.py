#!/usr/bin/env python3
"""Measures every factory program's peak on its reference phrase, through the real processor.

    python3 tools/factory_peaks.py CLI [--jobs N] [--only ENTRY,...] [--out FILE]

CLI is a built orvelin-cli. Every factory entry is selected as a host selects a program and
every user program is applied from its preset text, as a saved state restores it; each then
plays its reference phrase at velocity 100:

    chord   C3-E3-G3 (48 52 55)
    split   C2 plus C4-E4-G4 (36 60 64 67), for a program with a sounding section split off to
            the low or the high keys
    held 2 s, or 4 s when the arpeggiator or the sequencer is on, then 2 s of release.

The table (default tools/data/factory/peaks.tsv) gets one row per program: the entry (or
"user N"), its name, the phrase, the output trim it carries, the peak of both channels, that
peak in dBFS and a digest of the program's preset text. check_factory_presets.py holds every row
below its bound and, given the CLI, finds the rows whose program has changed since. --only
re-measures the given entries and keeps the table's other rows.
"""

import concurrent.futures
import hashlib
import math
import re
import subprocess
import sys
import tempfile
from pathlib import Path

from factory_data import FACTORY_DATA
from midi_file import TICKS_PER_QUARTER, write_midi

PEAKS = FACTORY_DATA / "peaks.tsv"
HEADER = ["entry", "name", "phrase", "trim_db", "peak", "peak_dbfs", "digest"]
VELOCITY = 100
RELEASE_SECONDS = 2.0
CHORD = (48, 52, 55)
SPLIT = (36, 60, 64, 67)
FULL_KEYBOARD = 1  # the split choice that plays on every key

# Each section's output switch and split choice, as preset attributes.
SECTIONS = [("s26", "s23"), ("b15", "b13"), ("t19", "t17")]

LINE = re.compile(r"^(?:(?P<entry>\d+)|program (?P<program>\d+)) favorite=[01] (?P<text><ORVELIN_PRESET .*/>)$")
ATTRIBUTE = re.compile(r'([A-Za-z_][A-Za-z0-9_]*)="([^"]*)"')


class PeakError(Exception):
    pass


class Program:
    def __init__(self, key, text):
        self.key = key  # "12" for a factory entry, "user 8" for a user program
        self.text = text
        self.attributes = dict(ATTRIBUTE.findall(text))
        self.name = unescape(self.attributes.get("name", ""))

    @property
    def is_user(self):
        return self.key.startswith("user ")

    @property
    def digest(self):
        return hashlib.sha1(self.text.encode("utf-8")).hexdigest()[:12]

    def phrase(self):
        a = self.attributes
        split = any(a.get(on) == "1" and a.get(choice) != str(FULL_KEYBOARD) for on, choice in SECTIONS)
        held = a.get("a1") == "1" or a.get("seq_on") == "1"
        return f"{'split' if split else 'chord'} {4 if held else 2}s"


def unescape(text):
    return text.replace("&quot;", '"').replace("&lt;", "<").replace("&gt;", ">").replace("&amp;", "&")


def read_programs(cli):
    """The factory entries and user programs as `orvelin-cli presets` prints them, for a user
    with no files of their own."""
    with tempfile.TemporaryDirectory() as home:
        result = subprocess.run([str(cli), "presets"], capture_output=True, text=True,
                                env={"HOME": home, "PATH": "/usr/bin:/bin"})
    if result.returncode != 0:
        raise PeakError(f"{cli} presets failed: {result.stderr.strip()}")
    programs = []
    first_user = None
    for line in result.stdout.splitlines():
        if line.startswith("firstUserIndex="):
            first_user = int(line.split("=", 1)[1])
            continue
        match = LINE.match(line)
        if not match:
            continue
        if match["entry"] is not None:
            programs.append(Program(match["entry"], match["text"]))
        else:
            programs.append(Program(f"user {match['program']}", match["text"]))
    if first_user is None or sum(not p.is_user for p in programs) != first_user:
        raise PeakError(f"{cli} presets printed no complete factory list")
    return programs


def midi_file(path, keys, hold_seconds):
    """A one-track file at 120 BPM: the keys struck together and released after the hold."""
    off = int(round(hold_seconds * 2 * TICKS_PER_QUARTER))
    events = [(0, bytes([0x90, k, VELOCITY])) for k in keys] + [(off, bytes([0x80, k, 0])) for k in keys]
    write_midi(path, events)


def render_peak(cli, program, midi, hold_seconds, scratch):
    command = [str(cli), "render", "--midi", str(midi), "--seconds", str(hold_seconds + RELEASE_SECONDS)]
    if program.is_user:
        preset = scratch / f"user{program.key.split()[1]}.xml"
        preset.write_text(program.text, encoding="utf-8")
        command += ["--preset", str(preset)]
    else:
        command += ["--program", program.key]
    environment = {"HOME": str(scratch), "PATH": "/usr/bin:/bin"}  # no user presets or favourites
    result = subprocess.run(command, capture_output=True, text=True, env=environment)
    found = re.search(r"RESULT .*peak=([0-9.eE+-]+)", result.stdout)
    if result.returncode != 0 or not found:
        raise PeakError(f"render of {program.key} '{program.name}' failed: {result.stderr.strip()}")
    return float(found.group(1))


def dbfs(peak):
    return 20.0 * math.log10(peak) if peak > 0.0 else -math.inf


def measure(cli, programs, jobs):
    rows = {}
    with tempfile.TemporaryDirectory() as scratch_name:
        scratch = Path(scratch_name)
        files = {}
        for shape, keys in (("chord", CHORD), ("split", SPLIT)):
            for hold in (2, 4):
                files[f"{shape} {hold}s"] = (scratch / f"{shape}{hold}.mid", hold)
                midi_file(files[f"{shape} {hold}s"][0], keys, hold)

        def one(program):
            midi, hold = files[program.phrase()]
            return program, render_peak(cli, program, midi, hold, scratch)

        with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
            for program, peak in pool.map(one, programs):
                rows[program.key] = row_of(program, peak)
    return rows


def row_of(program, peak):
    trim = float(program.attributes.get("ef_trim", "0"))
    return {"entry": program.key, "name": program.name, "phrase": program.phrase(), "trim_db": f"{trim:.4f}",
            "peak": f"{peak:.6f}", "peak_dbfs": f"{dbfs(peak):.2f}", "digest": program.digest}


def read_table(path=PEAKS):
    """The table's rows, keyed by entry ("12", "user 8")."""
    rows = {}
    header = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1):
        if not line.strip() or line.startswith("#"):
            continue
        cells = line.split("\t")
        if header is None:
            header = cells
            if header != HEADER:
                raise PeakError(f"{path.name}:{number}: the header must read {' '.join(HEADER)}")
            continue
        if len(cells) != len(header):
            raise PeakError(f"{path.name}:{number}: {len(cells)} cells, the header has {len(header)}")
        row = dict(zip(header, cells))
        try:
            row["peak_value"] = float(row["peak"])
            row["dbfs_value"] = float(row["peak_dbfs"])
        except ValueError:
            raise PeakError(f"{path.name}:{number}: the peak is no number") from None
        if not math.isfinite(row["peak_value"]) or row["peak_value"] < 0.0:
            raise PeakError(f"{path.name}:{number}: the peak {row['peak']} is no level")
        if row["entry"] in rows:
            raise PeakError(f"{path.name}:{number}: entry {row['entry']} has two rows")
        row["where"] = f"{path.name}:{number}"
        rows[row["entry"]] = row
    if header is None:
        raise PeakError(f"{path.name}: no header")
    return rows


def sort_key(entry):
    user = entry.startswith("user ")
    return (user, int(entry.split()[-1]))


def write_table(rows, path=PEAKS):
    lines = ["# Every factory program's peak on its reference phrase (written by tools/factory_peaks.py;",
             "# the phrases are described there). check_factory_presets.py keeps each peak below its",
             "# bound and, given orvelin-cli, finds programs that changed since they were measured.",
             "\t".join(HEADER)]
    for entry in sorted(rows, key=sort_key):
        lines.append("\t".join(rows[entry][column] for column in HEADER))
    text = "\n".join(lines) + "\n"
    temporary = path.with_name(path.name + ".tmp")
    temporary.write_text(text, encoding="utf-8")
    temporary.replace(path)


def main(argv):
    args = list(argv)
    usage = "usage: factory_peaks.py CLI [--jobs N] [--only ENTRY,...] [--out FILE]"
    options = {"--jobs": "2", "--only": None, "--out": str(PEAKS)}
    positional = []
    while args:
        arg = args.pop(0)
        if arg in options:
            if not args:
                print(usage, file=sys.stderr)
                return 2
            options[arg] = args.pop(0)
        elif arg.startswith("--"):
            print(usage, file=sys.stderr)
            return 2
        else:
            positional.append(arg)
    if len(positional) != 1 or not options["--jobs"].isdigit() or int(options["--jobs"]) < 1:
        print(usage, file=sys.stderr)
        return 2
    cli = Path(positional[0]).resolve()
    out = Path(options["--out"])
    try:
        programs = read_programs(cli)
        rows = {}
        if options["--only"] is not None:
            wanted = {e.strip() for e in options["--only"].split(",") if e.strip()}
            unknown = wanted - {p.key for p in programs}
            if unknown:
                raise PeakError(f"no program {', '.join(sorted(unknown))}")
            programs = [p for p in programs if p.key in wanted]
            if out.exists():
                rows = {k: {c: r[c] for c in HEADER} for k, r in read_table(out).items()}
        rows.update(measure(cli, programs, int(options["--jobs"])))
    except (PeakError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    write_table(rows, out)
    loudest = sorted(rows.values(), key=lambda r: -float(r["peak"]))[:10]
    for row in loudest:
        print(f"{row['entry']:>8}  {row['peak_dbfs']:>6} dBFS  trim {row['trim_db']:>8}  {row['phrase']}  "
              f"{row['name']}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
