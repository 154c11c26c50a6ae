#!/usr/bin/env bash
# Runs the stand-alone application on a dummy JACK server (and a virtual display for
# its window) with its audio settings on the JACK device type, feeds a sine into its
# JACK input ports and records its JACK output ports: once with the settings as a new
# user has them (input muted by the feedback guard) and once with the input unmuted,
# as the "Feedback Loop" switch in the audio settings leaves it.
# usage: standalone_jack_audio.sh STANDALONE_EXECUTABLE OUTPUT_FOLDER
# (writes muted.wav and unmuted.wav, stereo recordings of the application's outputs)
set -euo pipefail

app="$1"
out="$2"
for tool in Xvfb jackd jack_lsp jack_connect jack_simple_client jack_rec; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool (see scripts/setup.sh)"; exit 1; }
done
[ -x "$app" ] || { echo "not an executable: $app"; exit 1; }

work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
settings="$HOME/.config/Kavo - Sedna.settings"
client="Kavo - Sedna"
xvfb_pid=""
jackd_pid=""
app_pid=""
sine_pid=""
stop_app() {
    [ -n "$app_pid" ] && { kill "$app_pid" 2> /dev/null; wait "$app_pid" 2> /dev/null; } || true
    app_pid=""
}
stop() {
    stop_app
    [ -n "$sine_pid" ] && { kill "$sine_pid" 2> /dev/null; wait "$sine_pid" 2> /dev/null; } || true
    [ -n "$jackd_pid" ] && { kill "$jackd_pid" 2> /dev/null; wait "$jackd_pid" 2> /dev/null; } || true
    [ -n "$xvfb_pid" ] && { kill "$xvfb_pid" 2> /dev/null; wait "$xvfb_pid" 2> /dev/null; } || true
    rm -rf "$work"
}
trap stop EXIT

source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work" 1600x1000x24

source "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack "$work"

# The source: a sine on its own client's output ports.
jack_simple_client kavo-sine > "$work/sine.txt" 2>&1 &
sine_pid=$!

# Waits until JACK lists PORT (an exact name), up to a deadline.
wait_port() {
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        jack_lsp 2> /dev/null | grep -qxF "$1" && return 0
        sleep 0.1
    done
    echo "JACK never listed the port $1; it has:"; jack_lsp; return 1
}
wait_port "kavo-sine:output1"

# Runs the application with MUTE (1 or 0) as its saved feedback guard, passes the sine
# through it and records its outputs into FILE.
run() { # MUTE FILE
    cat > "$settings" << EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="512"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="$1"/>
</PROPERTIES>
EOF
    "$app" > "$work/app.txt" 2>&1 &
    app_pid=$!
    if ! wait_port "$client:out_2" || ! wait_port "$client:in_2"; then
        cat "$work/app.txt"; exit 1
    fi
    jack_connect "kavo-sine:output1" "$client:in_1"
    jack_connect "kavo-sine:output2" "$client:in_2"
    timeout -k 2 10 jack_rec -f "$2" -d 2 -b 16 "$client:out_1" "$client:out_2" > "$work/rec.txt" 2>&1 \
        || { echo "jack_rec failed:"; cat "$work/rec.txt"; exit 1; }
    kill -0 "$app_pid" 2> /dev/null || { echo "the application exited early:"; cat "$work/app.txt"; exit 1; }
    stop_app
}

mkdir -p "$out"
run 1 "$out/muted.wav"
run 0 "$out/unmuted.wav"
echo "recorded the application's JACK outputs into $out (muted.wav, unmuted.wav)"
