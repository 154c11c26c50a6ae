#!/usr/bin/env bash
# Loads the LV2 bundle in jalv, a real LV2 host, on a dummy JACK server, and
# checks that the plug-in runs, shows its audio ports to JACK and gives the host a
# control per parameter at its default (jalv's "controls" command lists them).
# usage: jalv_loads_lv2.sh LV2_BUNDLE URI
set -euo pipefail

bundle="$1"
uri="$2"
# Headless, with a display name that is no X server's (an unset DISPLAY means :0 to
# the plug-in framework, which connects at instantiation).
export DISPLAY=none
unset WAYLAND_DISPLAY
export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
log="$(mktemp -d)"
jalv_pid=""
jackd_pid=""
clock_pid=""
stop() {
    [ -n "$clock_pid" ] && kill -INT "$clock_pid" 2>/dev/null || true
    exec 3>&- 2>/dev/null || true
    [ -n "$jalv_pid" ] && { kill -INT "$jalv_pid" 2>/dev/null; wait "$jalv_pid" 2>/dev/null; } || true
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2>/dev/null && wait "$jackd_pid" 2>/dev/null || true
    rm -rf "$log"
}
trap stop EXIT

source "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack "$log"

# jalv reads commands from its input; keep that open (and idle) while it runs.
mkfifo "$log/commands"
stdbuf -oL jalv -n kavo "$uri" < "$log/commands" > "$log/jalv.txt" 2>&1 &
jalv_pid=$!
exec 3> "$log/commands"

# Loading the plug-in takes a while on a busy machine: wait for its four ports, up to a deadline.
expected="kavo:audio_in_1 kavo:audio_in_2 kavo:audio_out_1 kavo:audio_out_2"
ports=""
deadline=$((SECONDS + 30))
while [ "$SECONDS" -lt "$deadline" ] && kill -0 "$jalv_pid" 2>/dev/null; do
    ports="$(jack_lsp 2>/dev/null | grep '^kavo:' || true)"
    missing=""
    for port in $expected; do grep -qxF "$port" <<< "$ports" || missing=yes; done
    [ -z "$missing" ] && break
    sleep 0.1
done
# Let it run a hundred blocks, counted on the server's own clock, for at most twenty seconds.
# jack_showtime prints the clock until it is stopped.
jack_showtime > "$log/clock.txt" 2>/dev/null &
clock_pid=$!
frame_time() { { tail -c 400 "$log/clock.txt" 2>/dev/null || true; } | sed -n 's/.*frame_time = \([0-9]*\) usecs.*/\1/p' | tail -1; }
start=""
now=""
ran=""
deadline=$((SECONDS + 20))
while [ "$SECONDS" -lt "$deadline" ]; do
    now="$(frame_time)"
    [ -z "$start" ] && start="$now"
    if [ -n "$start" ] && [ -n "$now" ] && [ $((now - start)) -ge $((100 * 512)) ]; then
        ran=yes
        break
    fi
    sleep 0.1
done
kill -INT "$clock_pid" 2>/dev/null && wait "$clock_pid" 2>/dev/null || true
clock_pid=""
if [ -z "$ran" ]; then
    echo "the server did not run a hundred blocks (clock from ${start:-?} to ${now:-?})"; cat "$log/jalv.txt"; exit 1
fi

if ! kill -0 "$jalv_pid" 2>/dev/null; then
    echo "jalv exited early:"; cat "$log/jalv.txt"; exit 1
fi
for port in $expected; do
    if ! grep -qxF "$port" <<< "$ports"; then
        echo "port $port missing; JACK has:"; jack_lsp; cat "$log/jalv.txt"; exit 1
    fi
done
echo controls >&3
controls=""
deadline=$((SECONDS + 10))
while [ "$SECONDS" -lt "$deadline" ]; do
    controls="$(grep -E '^(> )*[a-zA-Z]+ = ' "$log/jalv.txt" | sed 's/^\(> \)*//' || true)"
    [ "$(echo "$controls" | grep -c .)" -ge 26 ] && break
    sleep 0.1
done
for control in "lift = 50.000000" "family = 0.000000" "focusLo = 150.000000" "ceiling = -1.000000" \
               "lowLatency = 1.000000" "detector = 0.000000"; do
    if ! grep -qxF "$control" <<< "$controls"; then
        echo "jalv does not list the control \"$control\"; it lists:"; echo "$controls"; cat "$log/jalv.txt"; exit 1
    fi
done
echo "jalv runs $uri with ports: $(echo $ports); $(echo "$controls" | grep -c .) controls"
