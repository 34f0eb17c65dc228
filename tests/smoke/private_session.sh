# shellcheck shell=bash
# shellcheck disable=SC2317  # stop_process runs from the callers' traps
# Sourced by the scripts that run the standalone application on a private desktop: a JACK
# server with the dummy driver and a name of its own (so it never meets another server on the
# machine), an X server on a free display, and a HOME whose settings ask for JACK. The caller
# owns the traps; these functions set jackd_pid and xvfb_pid for its cleanup.

# Sends TERM, waits up to two seconds, then KILL. Only for processes the caller started.
stop_process()
{
    local pid="$1"
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 1 20); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

# start_private_jack SERVER LOG: starts the server and waits until it answers, for as long as it
# runs (a busy machine only makes that longer; a server that hangs is left to the caller's timeout).
# Every JACK client started afterwards talks to this server only and may start none of its own.
start_private_jack()
{
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1
    jackd --no-realtime -n "$1" -d dummy -r 48000 -p 512 >"$2" 2>&1 &
    jackd_pid=$!
    until jack_lsp >/dev/null 2>&1; do
        kill -0 "$jackd_pid" 2>/dev/null || return 1
        sleep 0.2
    done
}

# A server that had to be killed leaves its shared-memory files behind; they carry the unique
# server name, so only that server's are removed.
remove_private_jack_files()
{
    rm -f /dev/shm/jack_"$1"_* /dev/shm/jack_sem.*_"$1"_* 2>/dev/null
}

# start_private_xvfb WORK_DIR SCREEN (e.g. 1920x1080x24): starts an X server on a free display
# and exports DISPLAY once it is ready (-displayfd prints the number then), waiting for as long
# as the server runs. -noreset keeps atoms alive when their client disconnects. The display is picked well above :0: a program started
# without DISPLAY connects to :0 and would lose its connection when this server stops.
start_private_xvfb()
{
    local work="$1" screen="$2" n display=""
    : >"$work/display"
    n=$(( 60 + RANDOM % 30 ))
    for _ in $(seq 1 30); do
        [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || break
        n=$(( 60 + (n - 59) % 30 ))
    done
    Xvfb ":$n" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    until display="$(tr -dc '0-9' <"$work/display")"; [ -n "$display" ]; do
        kill -0 "$xvfb_pid" 2>/dev/null || return 1
        sleep 0.2
    done
    export DISPLAY=":$display"
}

# use_private_home DIR: a fresh HOME whose settings ask for JACK's "system" outputs, so nothing
# depends on whether the machine has a sound card that ALSA would pick first (a device type with
# no device name would open nothing at all).
use_private_home()
{
    export HOME="$1"
    mkdir -p "$HOME/.config"
    cat >"$HOME/.config/Orvelin.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS
}
