#!/usr/bin/env bash
# shellcheck disable=SC2317  # cleanup and stop_process run from traps, not inline
# End-to-end smoke test of the built standalone application.
#
# Usage: standalone_smoke.sh PATH_TO_STANDALONE_APP
#
# Starts a private JACK server (dummy driver, a name of its own so it never meets another
# server on the machine) and a private X server, starts the application in a temporary HOME,
# waits until its window is on screen and its audio outputs are registered with JACK, then
# closes the window as a window manager would and requires the application to exit with
# status 0 after saving its settings. Everything it started is stopped in every case.
#
# Exit status: 0 passed, 1 failed (one line on stderr says why), 77 skipped because a tool it
# needs is not installed (scripts/setup-debian.sh installs them all).
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=private_session.sh
source "$here/private_session.sh"
app="${1:-}"

# Every wait below lasts as long as the process it waits on runs: a slow or busy machine only
# makes the test longer, and one that never gets there is stopped by CTest's timeout.

fail() { echo "FAIL: standalone smoke test: $*" >&2; exit 1; }
skip() { echo "SKIP: standalone smoke test: $*" >&2; exit 77; }

[ -n "$app" ] || fail "usage: $0 PATH_TO_STANDALONE_APP"
[ -x "$app" ] || fail "application not found or not executable: $app"

python=/usr/bin/python3
[ -x "$python" ] || python="$(command -v python3 || true)"
[ -n "$python" ] || skip "python3 is not installed"
for tool in Xvfb jackd jack_lsp xdotool; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

work="$(mktemp -d "${TMPDIR:-/tmp}/orvelin-smoke.XXXXXX")"
server="orvelin-smoke-$$"
jackd_pid=""
xvfb_pid=""
app_pid=""

cleanup()
{
    local status=$?
    trap - EXIT INT TERM
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
    fi
    stop_process "$jackd_pid"
    stop_process "$xvfb_pid"
    remove_private_jack_files "$server"
    if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
        for log in app jackd xvfb; do
            if [ -s "$work/$log.log" ]; then
                echo "---- last lines of $log output" >&2
                tail -n 20 "$work/$log.log" >&2
            fi
        done
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- JACK with the dummy driver (no sound card needed), then the X server.
start_private_jack "$server" "$work/jackd.log" || fail "jackd exited before it became ready"
start_private_xvfb "$work" 1920x1080x24 || fail "Xvfb exited before it reported a display"

# With no window manager the server lacks the atoms the close request is made of; create them
# before the application looks them up, as a window manager would have.
"$python" "$here/close_window.py" --prepare || fail "could not prepare the X server for closing windows"

# ---- The application, in a HOME of its own.
use_private_home "$work/home"

"$app" >"$work/app.log" 2>&1 &
app_pid=$!

window=""
ports=""
while :; do
    if ! kill -0 "$app_pid" 2>/dev/null; then
        wait "$app_pid"
        fail "application exited with status $? while starting"
    fi
    [ -n "$window" ] || window="$(xdotool search --onlyvisible --name Orvelin 2>/dev/null | head -n1)"
    # Output ports of any client whose name contains Orvelin (JUCE names them out_1, out_2...).
    ports="$(jack_lsp -p 2>/dev/null | awk '
        /^[^ \t]/ { port = $0; next }
        /properties:/ && /output/ && port ~ /^[^:]*Orvelin[^:]*:/ { print port }')"
    [ -n "$window" ] && [ -n "$ports" ] && break
    sleep 0.25
done
echo "window $window is on screen; JACK outputs: $(echo "$ports" | paste -sd' ' -)"

# ---- Close the window as the user would; the application must quit by itself.
"$python" "$here/close_window.py" "$window" || fail "could not send the close request to window $window"
wait "$app_pid"
app_status=$?
app_pid=""
[ "$app_status" -eq 0 ] || fail "application exited with status $app_status after its window was closed"

# Closing the window saves the plug-in state into the settings file on the way out.
grep -q 'name="filterState"' "$HOME/.config/Orvelin.settings" \
    || fail "application quit without saving its state to $HOME/.config/Orvelin.settings"

# Its JACK client must be gone with it.
jack_lsp 2>/dev/null | grep -q 'Orvelin' && fail "Orvelin ports still registered with JACK after exit"

echo "PASS: standalone smoke test (window, JACK outputs, clean exit)"
exit 0
