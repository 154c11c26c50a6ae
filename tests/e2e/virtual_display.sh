# Sourced by the scripts that need an X display. start_virtual_display WORK_DIR SCREEN
# starts Xvfb (SCREEN as in 1280x1024x24) on a free display number well away from :0,
# where JUCE code in other processes without a DISPLAY connects (and dies with it when
# it closes), and waits, up to a deadline, until it accepts clients: Xvfb writes its
# number to the -displayfd descriptor once it listens, and exits when the number is
# taken; then waits until a client connects. Sets xvfb_pid and exports DISPLAY. The caller stops xvfb_pid.
start_virtual_display() {
    local work="$1" screen="$2" number deadline=$((SECONDS + 30))
    xvfb_pid=""
    while [ "$SECONDS" -lt "$deadline" ]; do
        number=$((100 + RANDOM % 800))
        : > "$work/display"
        Xvfb ":$number" -displayfd 3 -screen 0 "$screen" -nolisten tcp 3> "$work/display" 2> "$work/xvfb.txt" &
        xvfb_pid=$!
        while [ ! -s "$work/display" ] && kill -0 "$xvfb_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
            sleep 0.1
        done
        # Listening is not yet serving: a client may still be refused while the server
        # settles (or it may have died after all), so one must connect before we go on.
        while [ -s "$work/display" ] && kill -0 "$xvfb_pid" 2> /dev/null && [ "$SECONDS" -lt "$deadline" ]; do
            if DISPLAY=":$number" xwininfo -root > /dev/null 2>&1; then
                export DISPLAY=":$number"
                return 0
            fi
            sleep 0.1
        done
        kill "$xvfb_pid" 2> /dev/null || true
        wait "$xvfb_pid" 2> /dev/null || true
        xvfb_pid=""
    done
    echo "Xvfb did not start:"; cat "$work/xvfb.txt"
    return 1
}
