#!/usr/bin/env bash
# Soaks one reader's fuzz target for a while: scripts/fuzz.sh TARGET SECONDS [SEED]
#   TARGET: PresetElement XmlBank JsonBank PresetFile UserPresetFile PresetFavorites
#           SequencerFavorites ChainFile ChainFavorites PluginState MidiLearnState MasterEqualizer
#           SampleMatchFile
# The seed defaults to the clock, so every soak tries new inputs; the line "FUZZ ..." reports
# the inputs tried. An input that fails a check is kept in build/fuzz-out/ and named in the
# failure; an input that crashed or stalled the program is kept in build/fuzz-out/<target>-<seed>/.
# Runs niced: the machine it runs on is usually shared.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${ORVELIN_BUILD_DIR:-$root/build}"
if [ $# -lt 2 ]; then
    sed -n '2,9p' "$0" >&2
    exit 2
fi
target="$1" seconds="$2" seed="${3:-$(date +%s)}"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVELIN_BUILD_TESTS=ON || exit 1
fi
nice cmake --build "$build" -j"${ORVELIN_FUZZ_JOBS:-3}" --target test_fuzz || exit 1

out="$build/fuzz-out/$target-$seed"
mkdir -p "$out"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
program="$(find "$build" -type f -name test_fuzz -perm -u+x | head -n 1)"

HOME="$home" ORVELIN_TEST=1 DISPLAY=:65533 ORVELIN_FUZZ_SECONDS="$seconds" ORVELIN_FUZZ_SEED="$seed" ORVELIN_FUZZ_OUT="$out" \
    nice "$program" --gtest_filter="*Fuzz.$target"
status=$?
for current in "$out"/*.current; do
    [ -e "$current" ] || continue
    kept="$out/crash-$(basename "$current" .current).bin"
    mv "$current" "$kept"
    echo "fuzz: the input that was being read when the program stopped is kept in $kept" >&2
    status=1
done
exit $status
