#!/usr/bin/env bash
# Times the render benchmark's held 16-note chord on ZynAddSubFX (an open-source synthesizer used
# only as a yardstick) beside our own renderChord and renderChordSustained, alternated on one CPU
# core over several rounds, and prints microseconds per block for each and our speed as a
# fraction of ZynAddSubFX's (its time per block over ours: above 1 we are faster).
#
# ZynAddSubFX plays its LV2 plug-in through bench/compare/ZynChordBench.cpp (built here, not by
# CMake), in two patches: its own default (one sine voice through an open low-pass) and the bank
# patch "Strings: 0041-Saw 1", the peer of our default program's chord (two detuned saws, a
# low-pass with its envelope, an amplitude envelope, no effects). Its helper thread runs on
# another core, where it takes nothing from the timed one. All times are wall time.
#
# usage: tools/compare_zynaddsubfx.sh [--rounds N] [--repetitions N] [--core N] [--helper-core N]
#                                     [--bench PATH] [--base PATH] [--build-dir DIR]
#   --rounds       rounds of alternated runs (default 5)
#   --repetitions  timed stretches of at least 0.5 s in each run (default 3)
#   --core         the CPU every run is pinned to (default: the last one)
#   --helper-core  the CPU for ZynAddSubFX's own threads (default: the one before --core)
#   --bench        our benchmark program (default: BUILD_DIR/bench/orvelin-bench, built if missing)
#   --base         a second build of it to compare, e.g. the start of a change (optional)
#   --build-dir    the CMake build folder (default: build); the host goes into its compare/
# Installs what it needs with apt-get (as root, or through sudo). Exits non-zero with a message
# when a step fails: a package, the plug-in, a build, or a chord that did not sound.

set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=5
repetitions=3
core=$(($(nproc) - 1))
helper=""
build_dir="$repo/build"
bench=""
base=""
zyn_uri="http://zynaddsubfx.sourceforge.net"
saw_preset="$zyn_uri#preset_Strings_0041-Saw%201"

die() {
    echo "compare_zynaddsubfx: $*" >&2
    exit 1
}

while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || die "missing value after $1 (see the header of $0)"
    case "$1" in
    --rounds) rounds=$2 ;;
    --repetitions) repetitions=$2 ;;
    --core) core=$2 ;;
    --helper-core) helper=$2 ;;
    --bench) bench=$2 ;;
    --base) base=$2 ;;
    --build-dir) build_dir=$(realpath -m "$2") ;;
    *) die "unknown option $1 (see the header of $0)" ;;
    esac
    shift 2
done
for n in "$rounds" "$repetitions" "$core"; do
    [[ $n =~ ^[0-9]+$ ]] || die "--rounds, --repetitions and --core take whole numbers, not '$n'"
done
if [ "$rounds" -lt 1 ] || [ "$repetitions" -lt 1 ]; then die "--rounds and --repetitions must be at least 1"; fi
[ -n "$helper" ] || helper=$((core > 0 ? core - 1 : core + 1))
[ "$helper" -lt "$(nproc)" ] || helper=$core
[ "$core" -lt "$(nproc)" ] || die "--core $core: this machine has CPUs 0 to $(($(nproc) - 1))"

# --- What it needs --------------------------------------------------------------------------
packages=(zynaddsubfx-lv2 lilv-utils liblilv-dev lv2-dev pkg-config g++ python3 util-linux)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "installing ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        sudo=()
    elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    else
        die "missing packages: ${missing[*]}; install them with: sudo apt-get install ${missing[*]}"
    fi
    "${sudo[@]}" apt-get update -qq >/dev/null || die "apt-get update failed"
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" \
        >/dev/null || die "apt-get install ${missing[*]} failed"
fi
lv2ls | grep -qxF "$zyn_uri" ||
    die "the ZynAddSubFX LV2 plug-in <$zyn_uri> was not found by lv2ls (LV2_PATH=${LV2_PATH:-unset}); is zynaddsubfx-lv2 installed?"

# --- The host, and our benchmark -------------------------------------------------------------
out="$build_dir/compare"
mkdir -p "$out"
host="$out/zyn-chord-bench"
source="$repo/bench/compare/ZynChordBench.cpp"
if [ ! -x "$host" ] || [ "$source" -nt "$host" ]; then
    echo "building $host"
    # shellcheck disable=SC2046 # pkg-config's flags are meant to split
    g++ -std=c++20 -O2 -Wall -Wextra -o "$host" "$source" $(pkg-config --cflags --libs lilv-0) ||
        die "building the ZynAddSubFX host failed"
fi
if [ -z "$bench" ]; then
    bench="$build_dir/bench/orvelin-bench"
    if [ ! -x "$bench" ]; then
        echo "building $bench"
        if [ ! -f "$build_dir/CMakeCache.txt" ]; then
            cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_TESTS=ON >/dev/null ||
                die "configuring $build_dir failed"
        fi
        cmake --build "$build_dir" -j2 --target orvelin-bench >/dev/null || die "building orvelin-bench failed"
    fi
fi
[ -x "$bench" ] || die "no benchmark program at $bench"
[ -z "$base" ] || [ -x "$base" ] || die "no benchmark program at $base (--base)"

# --- The runs, alternated --------------------------------------------------------------------
logs="$out/logs"
rm -rf "$logs"
mkdir -p "$logs"
results="$out/results.tsv" # contender, case, microseconds per block (one line per timed stretch)
: >"$results"
peaks="$out/peaks.tsv"
: >"$peaks"
threads="$out/threads.tsv" # ZynAddSubFX's own threads: name, CPUs, share of the timed thread's CPU time
: >"$threads"

# zyn:<patch label>:<case>:<warm-up seconds>:<preset or empty>, or orvelin:<label>:<program>
jobs=("zyn:default:chord:0.5:" "zyn:Saw 1:chord:0.5:$saw_preset" "zyn:default:sustained:8:"
    "zyn:Saw 1:sustained:8:$saw_preset" "orvelin:now:$bench")
[ -z "$base" ] || jobs+=("orvelin:base:$base")

run_zyn() { # label case warm-up preset log
    local args=(--warm-up "$3" --rounds "$repetitions" --helper-cpus "$helper")
    [ -z "$4" ] || args+=(--preset "$4")
    local status=0
    taskset -c "$core" "$host" "${args[@]}" >"$5" 2>&1 || status=$?
    if [ $status -ne 0 ]; then
        grep -v "^lo server running" "$5" | tail -n 12 >&2
        [ $status -ne 2 ] || die "ZynAddSubFX's chord did not sound with patch '$1' (log: $5)"
        die "the ZynAddSubFX host failed with patch '$1', status $status (log: $5)"
    fi
    local times
    times=$(sed -n 's/^us per block by round: //p' "$5")
    [ -n "$times" ] || die "no times in $5"
    for t in $times; do printf 'Zyn %s\t%s\t%s\n' "$1" "$2" "$t" >>"$results"; done
    printf 'Zyn %s\t%s\t%s\n' "$1" "$2" "$(sed -n 's/^RESULT.* peak_dbfs=\([^ ]*\).*/\1/p' "$5")" >>"$peaks"
    # "  <tid> <name> <seconds> s  CPUs <list>[  (the host ...)]": each helper against the host thread
    awk '/^process threads/ { on = 1; next } on && /^  [0-9]/ { if ($0 ~ /\(the host/) host = $3; else { n++; name[n] = $2; sec[n] = $3; cpus[n] = $6 } }
         END { for (i = 1; i <= n; i++) if (host > 0) printf "%s\t%s\t%.4f\n", name[i], cpus[i], sec[i] / host }' "$5" >>"$threads"
}

# The chord needs no display, but JUCE opens one when it starts (":0.0" if DISPLAY is unset) and
# exits when that server goes away mid-run; a display no server holds keeps it off all of them.
no_display=90
while [ -e "/tmp/.X11-unix/X$no_display" ] || [ -e "/tmp/.X$no_display-lock" ]; do no_display=$((no_display + 1)); done

run_orvelin() { # label program log
    DISPLAY=":$no_display" taskset -c "$core" "$2" --benchmark_filter='renderChord(Sustained)?/-1' \
        --benchmark_repetitions="$repetitions" --benchmark_format=json >"$3" 2>"$3.err" ||
        die "$2 failed (log: $3.err)"
    python3 - "$1" "$3" "$repetitions" >>"$results" <<'EOF' || die "could not read the times in $3"
import json, sys
label, path, repetitions = sys.argv[1], sys.argv[2], int(sys.argv[3])
cases = {"renderChord/-1": "chord", "renderChordSustained/-1": "sustained"}
found = {name: 0 for name in cases}
for b in json.load(open(path))["benchmarks"]:
    name = b.get("run_name", b["name"])
    if name in cases and b.get("run_type", "iteration") == "iteration":
        scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
        print(f"Orvelin {label}\t{cases[name]}\t{b['real_time'] * scale:.2f}")
        found[name] += 1
if any(count != repetitions for count in found.values()):
    sys.exit(f"expected {repetitions} runs of each of {', '.join(cases)}, found {found}")
EOF
}

echo "16-note chord, 48 kHz, 512-sample blocks: $rounds rounds of ${#jobs[@]} runs alternated on CPU $core" \
    "(ZynAddSubFX's helper thread on CPU $helper), $repetitions timed stretches of >= 0.5 s per run"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((round = 0; round < rounds; ++round)); do
    for ((j = 0; j < ${#jobs[@]}; ++j)); do
        # Each round starts one job further on, so no contender always follows the same one.
        job=${jobs[$(((j + round) % ${#jobs[@]}))]}
        IFS=: read -r kind label rest <<<"$job"
        if [ "$kind" = zyn ]; then
            IFS=: read -r case warm preset <<<"$rest"
            log="$logs/round$((round + 1))-zyn-${label// /-}-$case"
            run_zyn "$label" "$case" "$warm" "$preset" "$log.log"
        else
            log="$logs/round$((round + 1))-orvelin-$label"
            run_orvelin "$label" "$rest" "$log.json"
        fi
    done
    echo "round $((round + 1)) of $rounds done"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

# --- The table -------------------------------------------------------------------------------
python3 - "$results" "$peaks" "$threads" "$bench" "$base" <<'EOF'
import statistics, sys
from collections import defaultdict

results, peaks_path, threads_path, bench, base = sys.argv[1:6]
times = defaultdict(list)
for line in open(results):
    who, case, us = line.rstrip("\n").split("\t")
    times[(who, case)].append(float(us))
peaks = defaultdict(list)
for line in open(peaks_path):
    who, case, db = line.rstrip("\n").split("\t")
    peaks[who].append(float(db))

who_order = list(dict.fromkeys(who for who, _ in times))
cases = ["chord", "sustained"]
best = {k: min(v) for k, v in times.items()}
median = {k: statistics.median(v) for k, v in times.items()}

print()
print("Microseconds per block (wall time), best and median of all timed stretches")
print(f"{'':26}{'chord (0.5 s warm-up)':>22}{'sustained (8 s warm-up)':>26}")
print(f"{'':26}{'best':>11}{'median':>11}{'best':>13}{'median':>13}")
for who in who_order:
    row = f"{who:26}"
    for width, case in ((11, "chord"), (13, "sustained")):
        k = (who, case)
        row += f"{best[k]:{width}.1f}{median[k]:{width}.1f}" if k in times else f"{'-':>{width}}{'-':>{width}}"
    print(row + f"   ({len(times.get((who, 'chord'), []))} stretches each)")

zyns = [w for w in who_order if w.startswith("Zyn ")]
ours = [w for w in who_order if w.startswith("Orvelin ")]
print()
print("Orvelin's speed as a fraction of ZynAddSubFX's (Zyn time / Orvelin time): best against best (medians)")
print(f"{'':26}" + "".join(f"{'against ' + z:>26}" for z in zyns))
for case in cases:
    for o in ours:
        row = f"{o + ', ' + case:26}"
        for z in zyns:
            if (o, case) in times and (z, case) in times:
                row += f"{best[(z, case)] / best[(o, case)]:>16.2f} ({median[(z, case)] / median[(o, case)]:.2f})"
            else:
                row += f"{'-':>26}"
        print(row)
print()
for z in zyns:
    print(f"{z} peak: {max(peaks[z]):.1f} dBFS (loudest of its runs, {min(peaks[z]):.1f} the quietest)")
helpers = defaultdict(list)
for line in open(threads_path):
    name, cpus, share = line.rstrip("\n").split("\t")
    helpers[(name, cpus)].append(100 * float(share))
for (name, cpus), shares in helpers.items():
    print(f"ZynAddSubFX's thread {name} ran on CPU {cpus}, using {min(shares):.0f}-{max(shares):.0f}% "
          f"(median {statistics.median(shares):.0f}%) of the timed thread's CPU time beside it")
print(f"Orvelin now: {bench}")
if base:
    print(f"Orvelin base: {base}")
EOF
echo "logs of each run: $logs"
