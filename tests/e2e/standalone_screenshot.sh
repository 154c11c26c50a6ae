#!/usr/bin/env bash
# Starts the stand-alone application on a virtual X display with a throw-away
# home folder, waits for its window, photographs the screen and checks that the
# editor is drawn in the window: the dark background, a section panel and the
# amber title at their places in the 1200 x 740 editor.
# usage: standalone_screenshot.sh STANDALONE_EXECUTABLE OUTPUT_PNG
set -euo pipefail

app="$1"
out="$2"

for tool in Xvfb xdotool import convert; do
    command -v "$tool" > /dev/null || { echo "missing tool: $tool (see scripts/setup.sh)"; exit 1; }
done
[ -x "$app" ] || { echo "not an executable: $app"; exit 1; }

work="$(mktemp -d)"
xvfb_pid=""
app_pid=""
stop() {
    [ -n "$app_pid" ] && kill "$app_pid" 2> /dev/null && wait "$app_pid" 2> /dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work"
}
trap stop EXIT

# No user settings are read or written: the application sees only this home.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$XDG_CONFIG_HOME"

source "$(dirname "$0")/virtual_display.sh"
start_virtual_display "$work" 1600x1000x24

# Without a sound card the application prints audio-device warnings; they are expected.
"$app" > "$work/app.txt" 2>&1 &
app_pid=$!

pixel() { convert "$shot" -format "%[hex:u.p{$(($1 + ex)),$(($2 + ey))}]" info:; }

# Share of the pixels of a box (editor coordinates) that show the amber accent.
amber_share() {
    convert "$shot" -crop "$3x$4+$(($1 + ex))+$(($2 + ey))" +repage -fuzz 8% \
        -fill black +opaque '#D9A441' -fill white -opaque '#D9A441' -format '%[fx:mean]' info:
}

# The editor fills the window's client area, which the frame borders on the left,
# right and bottom; the title and notification bars lie above it.
editor_shown() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 740 ] || return 1
    local border=$(((WIDTH - 1200) / 2))
    ex=$((X + border))
    ey=$((Y + HEIGHT - 740 - border))
    import -window root "$shot"
    found="background $(pixel 5 5), panel $(pixel 26 615), title amber share $(amber_share 240 8 300 42)"
    [ "$(pixel 5 5)" = "121316" ] && [ "$(pixel 26 615)" = "1B1D22" ] \
        && awk -v share="$(amber_share 240 8 300 42)" 'BEGIN { exit !(share > 0.03) }'
}

shot="$work/screen.png"
window=""
found="no window"
for _ in $(seq 60); do
    if ! kill -0 "$app_pid" 2> /dev/null; then
        echo "the application exited early:"; cat "$work/app.txt"; exit 1
    fi
    window="$(xdotool search --onlyvisible --name '^Kavo - Sedna$' 2> /dev/null | head -n1 || true)"
    if [ -n "$window" ] && editor_shown; then
        cp "$shot" "$out"
        echo "editor shown in window $window at $((ex)),$((ey)): $found; screenshot $out"
        exit 0
    fi
    sleep 0.5
done

[ -s "$shot" ] && cp "$shot" "$out"
echo "editor not found: $found"
cat "$work/app.txt"
exit 1
