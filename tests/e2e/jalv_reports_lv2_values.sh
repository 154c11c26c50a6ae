#!/usr/bin/env bash
# Loads the LV2 bundle in jalv's GTK host (its generic controls) on a virtual display
# and a dummy JACK server, and reads what the plug-in reports to the host on its
# output port: every current value at start, after a state restore the restored
# values (set in the state, or left at their defaults), and a change made in the
# plug-in's own window.
# usage: jalv_reports_lv2_values.sh LV2_BUNDLE URI SAVED_STATE_DIR
# (the saved state: lift 0.8, ceiling -6 dB, "Latenza zero" off, the rest at defaults)
set -euo pipefail

bundle="$1"
uri="$2"
saved="$3"
for tool in Xvfb jackd jalv.gtk3 xwininfo xdotool; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool (see scripts/setup.sh)"; exit 1; }
done

export LV2_PATH="$(cd "$(dirname "$bundle")" && pwd)"
work="$(mktemp -d)"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$XDG_CONFIG_HOME"
xvfb_pid=""
jackd_pid=""
stop() {
    [ -n "$jackd_pid" ] && kill "$jackd_pid" 2> /dev/null && wait "$jackd_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap stop EXIT

source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work" 1280x1024x24

source "$(dirname "$0")/dummy_jack.sh"
start_dummy_jack "$work"

# Clicks at X Y (editor coordinates) in the plug-in's own window, the innermost
# 1200 x 740 window, once it shows (within twenty seconds).
click_in_editor() { # X Y
    local id="" ax="" ay="" deadline=$((SECONDS + 20))
    while [ "$SECONDS" -lt "$deadline" ]; do
        id="$(xwininfo -root -tree 2> /dev/null | awk '/ 1200x740[+]/ { id = $1 } END { print id }')"
        # Mapped, it takes the click: the server queues it behind the window's own events.
        [ -n "$id" ] && xwininfo -id "$id" 2> /dev/null | grep -q 'Map State: IsViewable' && break
        id=""
        sleep 0.1
    done
    [ -n "$id" ] || { echo "no plug-in window to click in" >&2; return 0; }
    eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/ { print "ax=" $NF } /Absolute upper-left Y/ { print "ay=" $NF }')"
    xdotool mousemove $((ax + $1)) $((ay + $2)) click 1
}

# Per parameter, the last value the plug-in reported in jalv's dump so far ("lift=0.8").
listing() {
    awk '/Plugin => UI/ { inside = 1 } inside && /patch:property/ { sub(/.*:/, "", $2); sub(/>$/, "", $2); name = $2 }
         inside && /patch:value/ { v = $2; gsub(/"|\^\^xsd:float/, "", v); value[name] = v + 0; inside = 0 }
         END { for (n in value) print n "=" value[n] }' "$work/jalv.txt" | sort
}

has_all() { # LISTING NAME=VALUE...
    local seen="$1" pair
    shift
    for pair in "$@"; do grep -qx "$pair" <<< "$seen" || return 1; done
}

# Runs jalv with its plugin-to-host traffic dumped (line by line) until the plug-in has
# reported every NAME=VALUE of `want`, for at most thirty seconds; prints the listing.
# With `click` set ("X Y"), clicks there in the plug-in's window meanwhile; on a busy
# machine a click can land before the window has its final place, so one that has not
# shown its effect after five seconds is made again (a second toggle is undone by a third).
reported() {
    stdbuf -oL timeout -k 2 40 jalv.gtk3 -d -n kavo "$@" "$uri" > "$work/jalv.txt" 2>&1 &
    local jalv_pid=$! deadline=$((SECONDS + 30)) clicked_at=-100
    while kill -0 "$jalv_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
        has_all "$(listing)" $want && break
        if [ -n "${click:-}" ] && [ $((SECONDS - clicked_at)) -ge 5 ]; then
            click_in_editor $click
            clicked_at=$SECONDS
        fi
        sleep 0.2
    done
    kill -INT "$jalv_pid" 2> /dev/null || true
    wait "$jalv_pid" || true
    listing
}

expect() { # LISTING NAME=VALUE...
    if ! has_all "$@"; then
        echo "the host did not learn all of ${*:2}; it learnt:"; echo "$1"; echo "--- jalv:"; tail -20 "$work/jalv.txt"; exit 1
    fi
}

want="lift=0.5 focusLo=150 ceiling=-1 lowLatency=1 family=0"
fresh="$(reported)"
expect "$fresh" $want
echo "at start the host learns $(wc -l <<< "$fresh") values, e.g. $(grep -E '^(lift|focusLo|ceiling)=' <<< "$fresh" | tr '\n' ' ')"

# focusLo: unchanged by the restore, reported all the same.
want="lift=0.8 ceiling=-6 lowLatency=0 focusLo=150"
restored="$(reported -l "$saved")"
expect "$restored" $want
echo "after the restore: $(grep -E '^(lift|ceiling|lowLatency|focusLo)=' <<< "$restored" | tr '\n' ' ')"

# A change made in the plug-in's own window: a click on the "Latenza zero" switch
# (on by default) in the header, which the plug-in reports to the host.
want="lowLatency=0 lift=0.5"
clicked="$(click="1015 29" reported)"
expect "$clicked" $want
echo "after a click on \"Latenza zero\" in the plug-in's window: $(grep -E '^(lowLatency|lift)=' <<< "$clicked" | tr '\n' ' ')"
