#!/usr/bin/env bash
# Renders a fixed table of synth settings through orvelin-cli, to check that a change meant to
# be sound-neutral (a speed-up, a refactor) leaves the output bit for bit as it was.
#
#   tools/render_regression.sh CLI OUTDIR            render every case into OUTDIR
#   tools/render_regression.sh CLI OUTDIR REFDIR     ... and compare each file with REFDIR's
#   tools/render_regression.sh CLI OUTDIR REFDIR --levels
#                                                    ... and for each file that differs, print the
#                                                    peak and RMS of the difference in dB relative to
#                                                    the reference's RMS (for a change meant to move
#                                                    the sound by rounding only)
#   tools/render_regression.sh CLI OUTDIR REFDIR --spectra
#                                                    ... and for each file that differs, print the
#                                                    sample difference's levels as above and how far
#                                                    its level, third-octave bands and 20 ms envelope
#                                                    moved (tools/compare_spectra.py: where feedback
#                                                    carries a rounding difference into phase, these
#                                                    tell a rounding change from a real one)
set -euo pipefail
cli=$1
out=$2
ref=${3:-}
levels=${4:-}
mkdir -p "$out"
# Both comparisons need numpy (Debian: python3-numpy, for the system's python3).
compare=("/usr/bin/python3" "$(dirname "$0")/compare_spectra.py")

# A short phrase with staggered notes and releases, so that note-ons into sounding voices,
# releases and voice ends are covered as well as the held chord.
PYTHONPATH="$(dirname "$0")" python3 - "$out/phrase.mid" <<'PY'
import sys
from midi_file import write_midi
notes = [(0, 48, 100, 300), (60, 55, 60, 500), (120, 60, 127, 200), (200, 64, 90, 700), (260, 67, 30, 150),
         (420, 48, 110, 400), (480, 71, 80, 300), (600, 72, 127, 600), (650, 76, 70, 100), (700, 79, 100, 500)]
events = []
for start, key, vel, length in notes:
    events.append((start, bytes([0x90, key, vel])))
    events.append((start + length, bytes([0x80, key, 0])))
write_midi(sys.argv[1], events)
PY

cases=(
  "default|"
  "os1x|--set SYNTH_VOICE_OVERSAMPLING=2"
  "os4x|--set SYNTH_VOICE_OVERSAMPLING=1"
  "pulse3|--set SYNTH_VCO1_WAVE=1 --set SYNTH_VCO2_WAVE=2 --set SYNTH_VCO3_ON=1 --set SYNTH_VCO3_WAVE=4"
  "paths|--set SYNTH_VCO2_VCF_CUTOFF=3 --set SYNTH_VCO3_ON=1 --set SYNTH_VCO3_VCF_MODE=2 --set SYNTH_VCO3_HPF_CUTOFF=200 --set SYNTH_VCF_RESO=7"
  "fm|--set SYNTH_FILTER_FM=4 --set SYNTH_CROSS_MOD=3 --set SYNTH_VCO3_ON=1 --set SYNTH_VCO3_CROSS_MOD=2 --set SYNTH_VCO2_FILTER_FM=3"
  "sync|--set SYNTH_HARD_SYNC=1 --set SYNTH_VCO2_DETUNE=4.5 --set SYNTH_SUB_LEVEL=6 --set SYNTH_SUB_OCT=1"
  "fold|--set SYNTH_VCO1_WAVEFOLD=5 --set SYNTH_WARP_MODE=1 --set SYNTH_VCO1_WAVE=8 --set SYNTH_VCF_MODE=1"
  "lfo|--set LFO_ON=1 --set LFO_DEPTH=6 --set LFO_TARGET=1 --set LFO2_ON=1 --set LFO2_DEPTH=4 --set LFO2_TARGET=2 --set SYNTH_VCO2_LFO_ROUTE=2"
  "unison|--set SYNTH_UNISON_MODE=2 --set SYNTH_JUNO_CHORUS=3 --set SYNTH_VCF_MODE=3"
  "hammer|--set SYNTH_HAMMER_STRIKE=6 --set SYNTH_TINE_BARK=7 --set SYNTH_VCA_EG_MODE=1 --set SYNTH_DRIVE_MODE=0 --set SYNTH_VCF_MODE=4"
  "noise|--set SYNTH_VCO1_WAVE=3 --set SYNTH_VCO2_WAVE=5 --set SYNTH_VCF_MODE=5 --set SYNTH_VCF_THERMAL=10"
  "brass|--set SYNTH_OUTPUT=0 --set STRINGS_OUTPUT=0 --set BRASS_OUTPUT=1 --set BRASS_SCALE_8=1 --set BRASS_VCF_RESO=6 --set BRASS_CHORUS=3 --set BRASS_EG_RELEASE=0.2"
  "brassfm|--set SYNTH_OUTPUT=0 --set STRINGS_OUTPUT=0 --set BRASS_OUTPUT=1 --set BRASS_CROSS_MOD=4 --set BRASS_FILTER_FM=3 --set BRASS_MULTI_TRIGGER=1"
  "strings|--set SYNTH_OUTPUT=0 --set STRINGS_OUTPUT=1 --set STRINGS_SCALE_4=1 --set STRINGS_VIBRATO_ON=1 --set STRINGS_VIB_DELAY=0"
  "stringsdry|--set SYNTH_OUTPUT=0 --set STRINGS_OUTPUT=1 --set STRINGS_ENSEMBLE_ON=0 --set STRINGS_EQ_HIGH=4 --set STRINGS_EQ_LOW=-3"
  "whole|--set BRASS_OUTPUT=1 --set STRINGS_OUTPUT=1 --set DELAY_MIX=3 --set REVERB_MIX=3"
  "fx|--set STRINGS_OUTPUT=1 --set FLANGER_ROUTE_SYNTHE=1 --set FLANGER_ROUTE_STRINGS=1 --set DELAY_MIX=5 --set REVERB_MIX=6"
  "lfoshared|--set LFO_ON=1 --set LFO_DEPTH=6 --set LFO_TARGET=0 --set LFO2_ON=1 --set LFO2_DEPTH=3 --set LFO2_TARGET=2 --set SYNTH_VCF_RESO=3 --set SYNTH_VCO2_VCF_RESO=3"
)

status=0
for entry in "${cases[@]}"; do
  name=${entry%%|*}
  args=${entry#*|}
  # shellcheck disable=SC2086
  "$cli" render --notes 16 --seconds 1.5 $args --out "$out/$name-chord.wav" >/dev/null
  # shellcheck disable=SC2086
  "$cli" render --midi "$out/phrase.mid" --block 333 $args --out "$out/$name-phrase.wav" >/dev/null
  if [[ -n "$ref" ]]; then
    for kind in chord phrase; do
      if ! cmp -s "$out/$name-$kind.wav" "$ref/$name-$kind.wav"; then
        if [[ "$levels" == "--levels" ]]; then
          echo "differs: $name-$kind: $("${compare[@]}" --samples "$out/$name-$kind.wav" "$ref/$name-$kind.wav")"
        elif [[ "$levels" == "--spectra" ]]; then
          echo "differs: $name-$kind: $("${compare[@]}" "$out/$name-$kind.wav" "$ref/$name-$kind.wav")"
        else
          echo "differs: $name-$kind"
        fi
        status=1
      elif [[ -n "$levels" ]]; then
        echo "identical: $name-$kind"
      fi
    done
  fi
done
[[ -n "$ref" && $status -eq 0 ]] && echo "all renders identical"
exit $status
