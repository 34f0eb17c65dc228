#!/usr/bin/env bash
# Measures the standalone application's CPU use while it sits idle on screen.
#
# Usage: measure_idle_cpu.sh PATH_TO_STANDALONE_APP [SCALE_PERCENT] [SECONDS]
#
# Starts a private JACK server (dummy driver, 48 kHz, 512-sample periods) and a private X
# server, starts the application in a fresh HOME with its window at SCALE_PERCENT (100 by
# default; 75..200) of the 1560 x 720 canvas, lets it settle, then samples /proc for SECONDS
# (15 by default) with no note, no page open and the mouse still. Prints the whole process's
# CPU as a percentage of one core and the split per thread (audio, message and the rest).
# Everything it started is stopped in every case.
#
# Set PAGE=zen (or seq, rack, scope, perform) to open that page with a click on its page button
# before the application settles; the mouse then leaves the window.
# Set KNOB_TURNING=1 to turn the filter cutoff knob with the mouse wheel about 15 times a second
# during the measurement (its ring and value readout repaint) instead of leaving the mouse still.
# Set CHORD=1 to measure with a 4-note chord sounding: the application starts on a state (written
# by orvelin-cli, found at CLI or next to the build's application) whose arpeggiator is latched in
# its chord mode over four octaves at the longest gate, and one click on the lowest key starts it,
# so C2, C3, C4 and C5 play on as one chord, struck again every quarter note. (The on-screen keys
# play one note at a time, and the application takes MIDI from ALSA only, which a container may
# lack.)
# Set CORE=N to run the application on CPU N alone (the servers and the clicks run anywhere): on
# a busy machine a quiet core gives steadier figures.
# Set KEEP_RUNNING=1 to leave the application running after the figures (for perf or gdb);
# the script then waits until the application exits or it is interrupted.
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../tests/smoke/private_session.sh
source "$here/../tests/smoke/private_session.sh"
app="${1:-}"
scale="${2:-100}"
seconds="${3:-15}"
settle=6

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$app" ] || fail "usage: $0 PATH_TO_STANDALONE_APP [SCALE_PERCENT] [SECONDS]"
for tool in Xvfb jackd jack_lsp xdotool; do
    command -v "$tool" >/dev/null 2>&1 || fail "$tool is not installed"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orvelin-idle.XXXXXX")"
server="orvelin-idle-$$"
jackd_pid="" xvfb_pid="" app_pid=""

cleanup()
{
    trap - EXIT INT TERM
    stop_process "$app_pid"
    stop_process "$jackd_pid"
    stop_process "$xvfb_pid"
    remove_private_jack_files "$server"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

start_private_jack "$server" "$work/jackd.log" || fail "jackd exited before it became ready"
start_private_xvfb "$work" 3840x2160x24 || fail "Xvfb exited before it reported a display"
"$here/../tests/smoke/close_window.py" --prepare >/dev/null 2>&1 || true

use_private_home "$work/home"
if [ "${CHORD:-0}" = 1 ]; then
    cli="${CLI:-$(dirname "$app")/../../../orvelin-cli}"
    [ -x "$cli" ] || fail "CHORD=1 needs orvelin-cli: set CLI"
    "$cli" state --set ARP_ON=1 --set ARP_MODE=5 --set ARP_OCTAVE=3 --set ARP_LATCH=1 --set ARP_GATE=98 \
        --save "$work/chord.state" >/dev/null || fail "orvelin-cli could not write the chord state"
    # The wrapper restores its last session from "filterState", in JUCE's own base-64 form: the
    # byte count, a dot, then six bits at a time from the lowest, in its alphabet.
    python3 - "$work/chord.state" "$HOME/.config/Orvelin.settings" <<'PY' || fail "cannot add the chord state"
import sys
data = open(sys.argv[1], "rb").read()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
text = "%d.%s" % (len(data), "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))
settings = open(sys.argv[2]).read()
open(sys.argv[2], "w").write(settings.replace("</PROPERTIES>", '  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>' % text))
PY
fi

if [ -n "${CORE:-}" ]; then
    taskset -c "$CORE" "$app" >"$work/app.log" 2>&1 &
else
    "$app" >"$work/app.log" 2>&1 &
fi
app_pid=$!
window=""
for _ in $(seq 1 80); do
    kill -0 "$app_pid" 2>/dev/null || fail "application exited while starting"
    window="$(xdotool search --onlyvisible --name Orvelin 2>/dev/null | head -n1)"
    [ -n "$window" ] && break
    sleep 0.25
done
[ -n "$window" ] || fail "no Orvelin window"

# The editor keeps the canvas's aspect ratio; the window adds the wrapper's title bar.
width=$(( 1560 * scale / 100 ))
height=$(( 720 * scale / 100 ))
xdotool windowsize "$window" "$width" "$(( height + 40 ))" >/dev/null 2>&1
# Page buttons' centres on the 1560 x 720 canvas.
page_x="" page_y=""
case "${PAGE:-}" in
    "") ;;
    seq) page_x=765 page_y=26 ;;
    rack) page_x=855 page_y=26 ;;
    perform) page_x=765 page_y=59 ;;
    scope) page_x=855 page_y=59 ;;
    zen) page_x=944 page_y=59 ;;
    *) fail "PAGE takes seq, rack, scope, perform or zen" ;;
esac
if [ "${CHORD:-0}" = 1 ]; then
    # The lowest key, C2, low on its white key where no black key reaches.
    sleep 2
    xdotool mousemove --window "$window" $(( 67 * scale / 100 + 10 )) $(( 690 * scale / 100 + 31 )) \
        click 1 >/dev/null 2>&1
    sleep 0.5
fi
if [ -n "$page_x" ]; then
    sleep 2
    xdotool mousemove --window "$window" $(( page_x * scale / 100 + 10 )) $(( page_y * scale / 100 + 31 )) \
        click 1 >/dev/null 2>&1
    sleep 0.5
fi
xdotool mousemove 3800 2100 >/dev/null 2>&1
sleep "$settle"
size="$(xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/ *Geometry: //p')"

ticks=$(getconf CLK_TCK)
snapshot() # prints "tid name utime+stime" per thread
{
    local t
    for t in /proc/"$app_pid"/task/*; do
        [ -r "$t/stat" ] || continue
        # Field 2 (the name) may hold spaces; cut after the closing parenthesis.
        local stat rest name
        stat="$(cat "$t/stat" 2>/dev/null)" || continue
        name="${stat#*(}"; name="${name%%)*}"
        rest="${stat##*) }"
        # shellcheck disable=SC2086
        set -- $rest
        echo "${t##*/} ${name// /_} $(( ${12} + ${13} ))"
    done
}
# The cutoff knob's centre on the 1560 x 720 canvas; the editor sits inside the wrapper's
# border, below its title bar.
knob_x=$(( 508 * scale / 100 + 10 ))
knob_y=$(( 319 * scale / 100 + 31 ))
turner_pid=""
if [ "${KNOB_TURNING:-0}" = 1 ]; then
    xdotool mousemove --window "$window" "$knob_x" "$knob_y" >/dev/null 2>&1
    sleep 1
    (
        while :; do
            xdotool click 4 >/dev/null 2>&1; sleep 0.066
            xdotool click 5 >/dev/null 2>&1; sleep 0.066
        done
    ) &
    turner_pid=$!
    sleep 1
fi

snapshot >"$work/before"
sleep "$seconds"
snapshot >"$work/after"
[ -n "${SCREENSHOT:-}" ] && command -v import >/dev/null 2>&1 && import -window "$window" "$SCREENSHOT"
if [ -n "$turner_pid" ]; then
    kill "$turner_pid" 2>/dev/null
    wait "$turner_pid" 2>/dev/null
fi

what="idle${PAGE:+ on the $PAGE page}"
[ "${CHORD:-0}" = 1 ] && what="a chord playing${PAGE:+ on the $PAGE page}"
[ -n "${CORE:-}" ] && what="$what, on CPU $CORE"
[ "${KNOB_TURNING:-0}" = 1 ] && what="turning the cutoff knob"
echo "window $size at ${scale} %, ${seconds} s $what"
awk -v secs="$seconds" -v hz="$ticks" -v pid="$app_pid" '
    NR == FNR { before[$1] = $3; next }
    { d = $3 - before[$1]; pct = 100 * d / hz / secs; total += pct
      name = $1 == pid ? "message" : $2
      if (pct > 0.05) printf "  thread %-8s %-18s %6.2f %%\n", $1, name, pct }
    END { printf "process total %.2f %% of one core\n", total }' "$work/before" "$work/after"

if [ "${KEEP_RUNNING:-0}" = 1 ]; then
    echo "application pid $app_pid left running (DISPLAY=$DISPLAY); interrupt to stop"
    wait "$app_pid"
fi
