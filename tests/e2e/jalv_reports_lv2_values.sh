#!/usr/bin/env bash
# Loads the LV2 bundle in jalv's GTK host with the plug-in's own window, on a virtual display
# and a dummy JACK server, restores a state saved in the form every build of the bundle has
# saved it (no values of the host's controls in it), passes a sine through the plug-in and
# records its outputs: once as restored, once after a double click on the OUTPUT knob in the
# plug-in's window. The second recording waits until the level has moved (the window's
# thread, which handles the click, may be starved on a busy machine).
# usage: jalv_reports_lv2_values.sh LV2_BUNDLE URI SAVED_STATE_DIR OUTPUT_FOLDER
# (writes restored.wav and reset.wav, stereo recordings of the plug-in's outputs)
set -euo pipefail

bundle="$1"
uri="$2"
saved="$3"
out="$4"
for tool in Xvfb jackd jalv.gtk3 xwininfo xdotool jack_simple_client jack_rec jack_connect; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool (see scripts/setup.sh)"; exit 1; }
done

export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
xvfb_pid=""
jackd_pid=""
jalv_pid=""
sine_pid=""
stop() {
    [ -n "$jalv_pid" ] && { kill -INT "$jalv_pid" 2> /dev/null; wait "$jalv_pid" 2> /dev/null; } || true
    [ -n "$sine_pid" ] && { kill "$sine_pid" 2> /dev/null; wait "$sine_pid" 2> /dev/null; } || true
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap stop EXIT

source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work" 1280x1024x24

source "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack "$work"

wait_port() { # PORT
    local deadline=$((SECONDS + 30))
    while [ "$SECONDS" -lt "$deadline" ]; do
        jack_lsp 2> /dev/null | grep -qxF "$1" && return 0
        sleep 0.1
    done
    echo "JACK never listed the port $1; it has:"; jack_lsp; return 1
}

record() { # FILE [SECONDS]
    timeout -k 2 10 jack_rec -f "$1" -d "${2:-2}" -b 16 kavo:audio_out_1 kavo:audio_out_2 > "$work/rec.txt" 2>&1 \
        || { echo "jack_rec failed:"; cat "$work/rec.txt"; exit 1; }
    kill -0 "$jalv_pid" 2> /dev/null || { echo "jalv exited early:"; cat "$work/jalv.txt"; exit 1; }
}

# The RMS of a recording's last half second (the louder channel, in 16-bit steps), read from
# the file's end, past any header.
level_of() { # FILE
    tail -c 96000 "$1" | od -An -v -t d2 -w4 \
        | awk '{ a += $1 * $1; b += $2 * $2; n++ }
               END { a = n ? sqrt(a / n) : 0; b = n ? sqrt(b / n) : 0; printf "%d\n", (a > b ? a : b) }'
}

# The plug-in's outputs' level now, over a one-second recording.
level() {
    record "$work/level.wav" 1
    level_of "$work/level.wav"
}

# Measures the level until two measurements in a row agree within a tenth and it is not
# silence, for at most thirty seconds; sets `steady` to it. With `above` set, the level must
# also exceed it. Returns 1 when the deadline passes first.
wait_steady_level() {
    local deadline=$((SECONDS + 30)) last=-1 now
    steady=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        now="$(level)"
        if [ "$now" -gt 0 ] && [ "$now" -gt "${above:-0}" ] && [ "$last" -gt 0 ] \
            && [ $((10 * (now > last ? now - last : last - now))) -le "$last" ]; then
            steady="$now"
            return 0
        fi
        last="$now"
    done
    return 1
}

jack_simple_client kavo-lv2-sine > "$work/sine.txt" 2>&1 &
sine_pid=$!
wait_port "kavo-lv2-sine:output1" || { cat "$work/sine.txt"; exit 1; }

jalv.gtk3 --jack-name kavo -l "$saved" "$uri" > "$work/jalv.txt" 2>&1 &
jalv_pid=$!
wait_port kavo:audio_in_2 || { cat "$work/jalv.txt"; exit 1; }
wait_port kavo:audio_out_2 || { cat "$work/jalv.txt"; exit 1; }
jack_connect kavo-lv2-sine:output1 kavo:audio_in_1
jack_connect kavo-lv2-sine:output2 kavo:audio_in_2

# The plug-in's own window: the innermost 1200 x 740 window, once mapped.
id=""
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ] && [ -z "$id" ]; do
    id="$(xwininfo -root -tree 2> /dev/null | awk '/ 1200x740[+]/ { id = $1 } END { print id }')"
    [ -n "$id" ] && ! xwininfo -id "$id" 2> /dev/null | grep -q 'Map State: IsViewable' && id=""
    sleep 0.1
done
[ -n "$id" ] || { echo "the plug-in's window did not show:"; cat "$work/jalv.txt"; exit 1; }

# The click follows the window's showing closely: on a starved machine a click made some
# seconds later may not be taken at all, so the restored level is read from this recording.
mkdir -p "$out"
record "$out/restored.wav"
restored_level="$(level_of "$out/restored.wav")"
[ "$restored_level" -gt 0 ] || { echo "the restored recording is silent"; exit 1; }

# The window's place, once two readings agree: the host may still be laying it out.
place() { xwininfo -id "$id" | awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF } END { print "ax=" x " ay=" y }'; }
deadline=$((SECONDS + 30))
previous=""
while [ "$SECONDS" -lt "$deadline" ]; do
    current="$(place)"
    [ "$current" = "$previous" ] && break
    previous="$current"
    sleep 0.2
done
eval "$current"
# A double click on the OUTPUT knob (LIVELLI, bottom right) sets it back to its default, 0 dB.
# On a busy machine the window's thread may take its time to handle it: the second recording
# starts once the level has moved well above the restored one (or, if it never does, after
# thirty seconds, and the recording shows it).
xdotool mousemove $((ax + 1109)) $((ay + 464)) click --repeat 2 --delay 80 1
above=$((2 * restored_level)) wait_steady_level \
    || echo "the double click did not move the level above twice the restored $restored_level within thirty seconds"
record "$out/reset.wav"
echo "recorded the plug-in's outputs in jalv into $out (restored.wav, reset.wav)"
