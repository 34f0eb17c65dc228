#!/usr/bin/python3
"""How well the sample match imitates what it hears: a fixed set of targets, each matched with
`orvelin-cli match FILE --json`, the printed settings applied on the start-up program and played
on the target's note through the real processor (`orvelin-cli render`), and the two compared.

Targets (44.1 kHz mono, 1.5 s held then 1 s of tail):
  synthetic  band-limited sawtooth, square, 25 % pulse and a decaying pluck at 55, 110, 220, 440
             and 880 Hz; a sine and the pluck at the top of the keyboard, A6 and C7, and above
             it at 3 kHz; a near-sine flute-like G5 with breath noise, a tone of stretched partials
             with a piano-like decay at A2 and C5, and a plucked bass at A1 (see acoustic());
  factory    fourteen factory programs of ten categories, each rendered on MIDI notes 40, 57
             and 69 (single note held 1.5 s).
Per target:
  pitch   the detected pitch against the target's own (measured by YIN on the target: the
          factory programs sound at their own footage), in cents; "-" for a target without a
          clear pitch, "inf" where the match reported none;
  played  the pitch of the applied match played on the note the match names, measured on its
          render, in cents from the target's (an octave off reads about +-1200);
  bands   third-octave band distance, 50 Hz .. 12.5 kHz: the mean absolute difference of the band
          levels, each relative to its signal's total and floored 60 dB under its loudest band;
  default bands, default env dB
          the same distances for the start-up program played on the target's note;
  env     correlation of the two 10 ms RMS envelopes;
  env dB  mean absolute difference of the two 20 ms RMS envelopes, each in dB under its own
          loudest window and floored 60 dB under it;
  acc     the accuracy figure the match reports;
  wall    wall-clock seconds of the match command (targets run side by side; see --timing).
Then the medians, the rank correlation of the accuracy against the band distance (reported with
its sign flipped, so that higher means the figure orders the matches as the band distance does)
and, with --timing, the wall time of one 2.2 s file matched alone.

    tools/match_quality.py --cli build/orvelin-cli [--cli NAME=PATH ...] [--work DIR]
                           [--jobs 3] [--timing] [--only synthetic|acoustic|factory]

Each --cli is a build to score (PATH, or NAME=PATH to label it); the targets are rendered and the
matches played with the first. Runs at nice 10, at most --jobs matches at once. Needs numpy
(Debian: python3-numpy; run with /usr/bin/python3).
"""
import argparse
import concurrent.futures
import json
import math
import os
import re
import struct
import subprocess
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_spectra import read_wav  # noqa: E402
from midi_file import TICKS_PER_QUARTER, write_midi  # noqa: E402

RATE = 44100
HELD = 1.5
TAIL = 1.0
LENGTH = int(RATE * (HELD + TAIL))
SYNTH_PITCHES = [55.0, 110.0, 220.0, 440.0, 880.0]
# A6, C7 (the on-screen keyboard's top key) and a tone above the keyboard.
HIGH_PITCHES = [1760.0, 2093.0, 3000.0]
# A flute at G5, pianos at A2 and C5 (first partials as a real string's sit a little under the
# tempered note), a plucked bass at A1.
ACOUSTIC = [("flute", 783.99), ("piano", 109.75), ("piano", 524.1), ("pluckbass", 55.0)]
NOTES = [40, 57, 69]
# Program number and category: two or more categories' worth of every kind of sound.
PROGRAMS = [
    (0, "Default"),
    (1, "Pad"),
    (116, "Bass"),
    (118, "Bass"),
    (168, "Brass"),
    (88, "Strings"),
    (50, "Keys"),
    (10, "Keys"),
    (230, "Lead"),
    (12, "Lead"),
    (6, "Pluck"),
    (13, "FX/Texture"),
    (199, "Arp/Seq"),
    (401, "Split"),
]
BASE_PROGRAM = 0  # the start-up program a new user applies the match on


def write_wav(path, samples):
    data = np.asarray(samples, dtype="<f4").tobytes()
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 3, 1, RATE, RATE * 4, 4, 32)
    header += b"data" + struct.pack("<I", len(data))
    with open(path + ".tmp", "wb") as f:
        f.write(header + data)
    os.replace(path + ".tmp", path)


def write_note_midi(path, note):
    """A one-track standard MIDI file: `note` at velocity 100 from 0 to HELD seconds (120 bpm)."""
    off = int(round(HELD * 2 * TICKS_PER_QUARTER))  # two beats a second
    write_midi(path, [(0, bytes([0x90, note, 100])), (off, bytes([0x80, note, 0]))])


def synthetic(kind, f0):
    """Band-limited tones by summing harmonics below 20 kHz; 5 ms attack, 1.5 s held, 80 ms release."""
    t = np.arange(LENGTH) / RATE
    x = np.zeros(LENGTH)
    n = 1
    while n * f0 < min(20000.0, 0.45 * RATE):
        if kind == "sine":
            a = 1.0 if n == 1 else 0.0
        elif kind == "saw":
            a = 1.0 / n
        elif kind == "square":
            a = 1.0 / n if n % 2 else 0.0
        elif kind == "pulse25":
            a = abs(math.sin(math.pi * n * 0.25)) / n
        else:  # pluck: a bright string whose upper harmonics die away first
            a = 1.0 / n
        if a > 0.0:
            partial = a * np.sin(2.0 * math.pi * n * f0 * t)
            if kind == "pluck":
                partial *= np.exp(-t * (1.5 + 0.9 * n))
            x += partial
        n += 1
    env = np.ones(LENGTH)
    attack = int(0.005 * RATE)
    env[:attack] = np.linspace(0.0, 1.0, attack)
    if kind != "pluck":
        release = int(0.08 * RATE)
        held = int(HELD * RATE)
        env[held:held + release] = np.linspace(1.0, 0.0, release)
        env[held + release:] = 0.0
    x *= env
    return 0.7 * x / np.max(np.abs(x))


def acoustic(kind, f0):
    """Tones the plain harmonic set lacks, each 1.5 s held then 1 s of tail, 0.7 peak; f0 is the
    frequency of the first partial:
      flute  a near-sine (second and third partials 24 and 34 dB down) with a 60 ms attack, a slow
             vibrato of 4 cents and band-passed breath noise 30 dB under the tone;
      piano  partials stretched as a stiff string's, f_n = n f0 sqrt((1 + B n^2) / (1 + B)) with
             B = 0.0008 at A2 and 0.002 at C5 (a small piano's strings), struck: the upper partials
             die away first, the whole note over seconds;
      pluckbass  a plucked synthesizer bass: a sawtooth whose level falls 40 dB in half a second and
             whose upper harmonics fall faster still."""
    t = np.arange(LENGTH) / RATE
    rng = np.random.default_rng(int(f0))
    x = np.zeros(LENGTH)
    if kind == "flute":
        vibrato = 1.0 + (2.0 ** (4.0 / 1200.0) - 1.0) * np.sin(2.0 * math.pi * 5.0 * t)
        phase = 2.0 * math.pi * f0 * np.cumsum(vibrato) / RATE
        for n, a in ((1, 1.0), (2, 0.063), (3, 0.02)):
            x += a * np.sin(n * phase)
        noise = rng.standard_normal(LENGTH)
        spectrum = np.fft.rfft(noise)
        freqs = np.fft.rfftfreq(LENGTH, 1.0 / RATE)
        spectrum *= np.exp(-0.5 * (np.log2(np.maximum(freqs, 1.0) / (2.5 * f0)) / 0.7) ** 2)
        breath = np.fft.irfft(spectrum, LENGTH)
        x += 0.03 * breath / np.sqrt(np.mean(breath ** 2)) * np.sqrt(0.5)
        env = np.minimum(1.0, t / 0.06)
        held = int(HELD * RATE)
        env[held:] *= np.exp(-(t[held:] - HELD) / 0.05)
    elif kind == "piano":
        b = 0.0008 if f0 < 200.0 else 0.002
        n = 1
        while True:
            fn = n * f0 * math.sqrt((1.0 + b * n * n) / (1.0 + b))
            if fn >= min(12000.0, 0.45 * RATE):
                break
            a = 1.0 / n ** 1.2
            tau = 2.5 / (1.0 + 0.35 * (n - 1))
            x += a * np.sin(2.0 * math.pi * fn * t + rng.uniform(0, 2 * math.pi)) * (
                0.6 * np.exp(-t / (0.25 * tau)) + 0.4 * np.exp(-t / tau))
            n += 1
        env = np.minimum(1.0, t / 0.003)
        held = int(HELD * RATE)
        env[held:] *= np.exp(-(t[held:] - HELD) / 0.15)
    else:  # pluck
        n = 1
        while n * f0 < min(12000.0, 0.45 * RATE):
            x += (1.0 / n) * np.sin(2.0 * math.pi * n * f0 * t) * np.exp(-t * 4.0 * (n - 1) ** 0.5)
            n += 1
        env = np.minimum(1.0, t / 0.002) * np.exp(-t * math.log(100.0) / 0.5)
    x *= env
    return 0.7 * x / np.max(np.abs(x))


def mono(path):
    samples, rate = read_wav(path)
    x = samples.mean(axis=1)
    if rate != RATE:
        raise RuntimeError(f"{path}: rate {rate}")
    x = x[:LENGTH]
    return np.pad(x, (0, LENGTH - len(x)))


def band_levels(x):
    size, hop = 8192, 2048
    window = np.hanning(size)
    power = np.zeros(size // 2 + 1)
    for start in range(0, len(x) - size + 1, hop):
        power += np.abs(np.fft.rfft(x[start:start + size] * window)) ** 2
    freqs = np.fft.rfftfreq(size, 1.0 / RATE)
    centres = [1000.0 * 10 ** (k / 10.0) for k in range(-13, 11)]  # 50 Hz .. 12.5 kHz
    levels = []
    for fc in centres:
        sel = (freqs >= fc * 2 ** (-1 / 6)) & (freqs < fc * 2 ** (1 / 6))
        levels.append(power[sel].sum())
    levels = np.array(levels)
    total = max(levels.sum(), 1e-30)
    db = 10.0 * np.log10(np.maximum(levels / total, 1e-30))
    return np.maximum(db, db.max() - 60.0)


def band_distance(a, b):
    return float(np.mean(np.abs(band_levels(a) - band_levels(b))))


def envelope(x):
    w = int(0.01 * RATE)
    frames = len(x) // w
    return np.sqrt(np.mean(x[:frames * w].reshape(frames, w) ** 2, axis=1))


def envelope_distance(a, b):
    """Mean absolute difference of the 20 ms RMS envelopes in dB, each relative to its own
    loudest window and floored 60 dB under it."""
    def levels(x):
        w = int(0.02 * RATE)
        frames = len(x) // w
        db = 10.0 * np.log10(np.maximum(np.mean(x[:frames * w].reshape(frames, w) ** 2, axis=1), 1e-30))
        return np.maximum(db - db.max(), -60.0)
    return float(np.mean(np.abs(levels(a) - levels(b))))


def envelope_correlation(a, b):
    ea, eb = envelope(a), envelope(b)
    if ea.std() < 1e-12 or eb.std() < 1e-12:
        return float("nan")
    return float(np.corrcoef(ea, eb)[0, 1])


def pitch_ceiling(f0):
    """The highest pitch yin_pitch looks for on a target of pitch f0 and on its match: 2 kHz, or
    half as much again as a higher target's own."""
    return max(2000.0, 1.5 * f0)


def yin_pitch(x, lo=30.0, hi=2000.0):
    """Fundamental of the loudest 0.4 s of the held part by the YIN difference function, and
    whether it is clear (the normalised difference dips under 0.15 there)."""
    seg = x[int(0.25 * RATE):int(1.45 * RATE)]
    w = int(0.4 * RATE)
    best, energy = 0, -1.0
    for s in range(0, len(seg) - w, int(0.1 * RATE)):
        e = float(np.sum(seg[s:s + w] ** 2))
        if e > energy:
            best, energy = s, e
    frame = seg[best:best + w]
    if energy < 1e-9:
        return 0.0, False
    max_lag = int(RATE / lo)
    min_lag = int(RATE / hi)
    n = len(frame) - max_lag
    d = np.zeros(max_lag + 1)
    ref = frame[:n]
    for lag in range(1, max_lag + 1):
        diff = ref - frame[lag:lag + n]
        d[lag] = np.dot(diff, diff)
    cmnd = np.ones(max_lag + 1)
    running = np.cumsum(d[1:])
    cmnd[1:] = d[1:] * np.arange(1, max_lag + 1) / np.maximum(running, 1e-20)
    lag, clear = -1, True
    for t in range(min_lag, max_lag):
        if cmnd[t] < 0.15:
            while t + 1 < max_lag and cmnd[t + 1] < cmnd[t]:
                t += 1
            lag = t
            break
    if lag < 0:
        lag, clear = min_lag + int(np.argmin(cmnd[min_lag:max_lag])), False
    a, b, c = cmnd[lag - 1], cmnd[lag], cmnd[lag + 1]
    den = 2.0 * (2.0 * b - a - c)
    shift = (c - a) / den if abs(den) > 1e-9 else 0.0
    return RATE / (lag + shift), clear


def cents(f, ref):
    return 1200.0 * math.log2(f / ref) if f > 0 and ref > 0 else float("nan")


def run(cmd):
    return subprocess.run(["nice", "-n", "10"] + cmd, capture_output=True, text=True)


def render(cli, midi, out, settings=()):
    cmd = [cli, "render", "--midi", midi, "--rate", str(RATE), "--program", str(BASE_PROGRAM), "--out", out]
    for key, value in settings:
        cmd += ["--set", f"{key}={value}"]
    proc = run(cmd)
    if proc.returncode != 0:
        raise RuntimeError(f"render failed: {proc.stderr.strip()}")


def build_targets(cli, work, only):
    targets = []
    os.makedirs(work, exist_ok=True)
    if only in (None, "synthetic"):
        pairs = [(kind, f0) for kind in ("saw", "square", "pulse25", "pluck") for f0 in SYNTH_PITCHES]
        pairs += [(kind, f0) for kind in ("sine", "pluck") for f0 in HIGH_PITCHES]
        for kind, f0 in pairs:
            name = f"{kind}-{int(f0)}"
            path = os.path.join(work, name + ".wav")
            if not os.path.exists(path):
                write_wav(path, synthetic(kind, f0))
            note = 69 + 12 * math.log2(f0 / 440.0)
            targets.append({"name": name, "path": path, "f0": f0, "note": int(round(note)), "factory": False})
    if only in (None, "synthetic", "acoustic"):
        # Their pitch reference is the first partial itself: YIN reads a stretched series sharp.
        for kind, f0 in ACOUSTIC:
            name = f"{kind}-{f0:g}"
            path = os.path.join(work, name + ".wav")
            if not os.path.exists(path):
                write_wav(path, acoustic(kind, f0))
            note = int(round(69 + 12 * math.log2(f0 / 440.0)))
            targets.append({"name": name, "path": path, "f0": f0, "note": note, "factory": False,
                            "pitch": (f0, True)})
    if only in (None, "factory"):
        jobs = []
        for program, category in PROGRAMS:
            for note in NOTES:
                name = f"p{program}-{category.replace('/', '')}-n{note}"
                path = os.path.join(work, name + ".wav")
                midi = os.path.join(work, f"note{note}.mid")
                write_note_midi(midi, note)
                f0 = 440.0 * 2 ** ((note - 69) / 12.0)
                targets.append({"name": name, "path": path, "f0": f0, "note": note, "factory": True})
                if not os.path.exists(path):
                    cmd = [cli, "render", "--midi", midi, "--rate", str(RATE), "--program", str(program), "--out",
                           path]
                    jobs.append(cmd)
        with concurrent.futures.ThreadPoolExecutor(3) as pool:
            for proc in pool.map(run, jobs):
                if proc.returncode != 0:
                    raise RuntimeError(proc.stderr)
    return targets


def score(label, cli, player, target, work):
    start = time.monotonic()
    proc = run([cli, "match", target["path"], "--json"])
    wall = time.monotonic() - start
    row = {"target": target["name"], "factory": target["factory"], "wall": wall}
    hi = pitch_ceiling(target["f0"])
    target.setdefault("pitch", yin_pitch(mono(target["path"]), hi=hi))
    if proc.returncode not in (0, 1):
        row["error"] = proc.stderr.strip()
        return row
    result = json.loads(proc.stdout)
    summary = result.get("summary", "")
    row["summary"] = summary
    row["acc"] = float(result.get("accuracyPercent", 0.0))
    m = re.search(r"\(([0-9.]+) Hz", summary)
    # The factory programs sound at their own footage, so the reference is the pitch measured
    # on the target; a target without a clear one is left out of the pitch columns.
    f0, clear = target["pitch"]
    row["clear"] = clear
    detected = float(m.group(1)) if (m and "estimated" not in summary) else 0.0
    row["pitch"] = (cents(detected, f0) if detected > 0 else float("inf")) if clear else float("nan")
    settings = []
    for key, value in result.get("parameters", {}).items():
        settings.append((key, (1 if value else 0) if isinstance(value, bool) else value))
    # The match is played on the note it names: the key that sounds its pitch (a factory program
    # at 16' sounds its key an octave down, so that is not always the target's key).
    note = reported_note(summary)
    midi = os.path.join(work, f"note{note}.mid")
    if not os.path.exists(midi):
        write_note_midi(midi, note)
    row["note"] = note
    out = os.path.join(work, f"{label}-{target['name']}-match.wav")
    render(player, midi, out, settings)
    a, b = mono(target["path"]), mono(out)
    target.setdefault("pitch", yin_pitch(a, hi=hi))
    row["bands"] = band_distance(a, b)
    row["env"] = envelope_correlation(a, b)
    row["envdb"] = envelope_distance(a, b)
    # The start-up program on the same note: what the match has to beat.
    default = os.path.join(work, f"default-n{target['note']}.wav")
    if not os.path.exists(default):
        default_midi = os.path.join(work, f"note{target['note']}.mid")
        if not os.path.exists(default_midi):
            write_note_midi(default_midi, target["note"])
        render(player, default_midi, default)
    d = mono(default)
    row["defbands"] = band_distance(a, d)
    row["defenvdb"] = envelope_distance(a, d)
    row["played"] = cents(yin_pitch(b, hi=hi)[0], f0) if clear else float("nan")
    return row


NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def reported_note(summary):
    """The MIDI note of the summary's note name; the fallback pitch is played on note 60."""
    m = re.match(r"Note: ([A-G]#?)(-?\d+) \(", summary)
    if not m or "estimated" in summary:
        return 60
    return NOTE_NAMES.index(m.group(1)) + 12 * (int(m.group(2)) + 1)


def spearman(x, y):
    def ranks(v):
        order = np.argsort(v, kind="stable")
        r = np.empty(len(v))
        r[order] = np.arange(len(v))
        for value in set(v):  # ties share their mean rank
            idx = [i for i, w in enumerate(v) if w == value]
            r[idx] = np.mean(r[idx])
        return r

    if len(x) < 3:
        return float("nan")
    return float(np.corrcoef(ranks(list(x)), ranks(list(y)))[0, 1])


def fmt(v, spec):
    return "-" if v is None or (isinstance(v, float) and math.isnan(v)) else format(v, spec)


def report(label, rows):
    print(f"\n### {label}\n")
    print("| target | pitch c | played c | bands dB | default bands dB | env r | env dB | default env dB | acc % "
          "| wall s | summary |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for r in rows:
        if "error" in r:
            print(f"| {r['target']} | error: {r['error']} ||||||||||")
            continue
        print(f"| {r['target']} | {fmt(r['pitch'], '+.1f')} | {fmt(r['played'], '+.0f')} | {r['bands']:.2f} | "
              f"{r['defbands']:.2f} | {fmt(r['env'], '.3f')} | {r['envdb']:.1f} | {r['defenvdb']:.1f} | "
              f"{r['acc']:.1f} | {r['wall']:.1f} | {r['summary']} |")
    ok = [r for r in rows if "error" not in r]
    for name, subset in (("synthetic", [r for r in ok if not r["factory"]]),
                         ("factory", [r for r in ok if r["factory"]]), ("all", ok)):
        if not subset:
            continue
        med = lambda key: float(np.nanmedian([r[key] for r in subset]))  # noqa: E731
        rho = -spearman([r["acc"] for r in subset], [r["bands"] for r in subset])
        pitched = [abs(r["pitch"]) for r in subset if r["clear"]]
        octave = sum(1 for r in subset if not math.isnan(r["played"]) and abs(r["played"]) > 600)
        closer = sum(1 for r in subset if r["bands"] < r["defbands"])
        print(f"\n{name} ({len(subset)}): median bands {med('bands'):.2f} dB (default {med('defbands'):.2f}, "
              f"closer than the default on {closer}), median env {med('envdb'):.1f} dB "
              f"(default {med('defenvdb'):.1f}), median env r {med('env'):.3f}, "
              f"median acc {med('acc'):.1f} %, median wall {med('wall'):.1f} s, "
              f"max |pitch| {max(pitched) if pitched else float('nan'):.1f} c over {len(pitched)} with a clear pitch, "
              f"played more than 600 c off: {octave}, rank corr (acc vs -bands) {rho:+.2f}")


def timing(label, cli, work, rounds=3):
    path = os.path.join(work, "timing-saw-110-2.2s.wav")
    write_wav(path, synthetic("saw", 110.0)[:int(2.2 * RATE)])
    times = []
    for _ in range(rounds):
        start = time.monotonic()
        run([cli, "match", path, "--json"])
        times.append(time.monotonic() - start)
    print(f"\n{label}: a 2.2 s file matched alone in {min(times):.2f} s best, {float(np.median(times)):.2f} s median "
          f"of {rounds}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cli", action="append", required=True, help="PATH or NAME=PATH of an orvelin-cli")
    parser.add_argument("--work", default="/tmp/orvelin-match-quality")
    parser.add_argument("--jobs", type=int, default=3)
    parser.add_argument("--timing", action="store_true")
    parser.add_argument("--only", choices=("synthetic", "acoustic", "factory"))
    args = parser.parse_args()
    builds = []
    for i, spec in enumerate(args.cli):
        label, _, path = spec.rpartition("=")
        builds.append((label or f"build{i + 1}", os.path.abspath(path)))
    player = builds[0][1]
    targets = build_targets(player, args.work, args.only)
    for label, cli in builds:
        with concurrent.futures.ThreadPoolExecutor(max(1, min(3, args.jobs))) as pool:
            rows = list(pool.map(lambda t: score(label, cli, player, t, args.work), targets))
        report(f"{label}: {cli}", rows)
        if args.timing:
            timing(label, cli, args.work)


if __name__ == "__main__":
    main()
