# Sourced by the scripts that need an X display. start_virtual_display WORK_DIR SCREEN
# starts Xvfb (SCREEN as in 1280x1024x24) on a free display number well away from :0,
# where JUCE code in other processes without a DISPLAY connects (and dies with it when
# it closes); sets xvfb_pid and exports DISPLAY. The caller stops xvfb_pid.
start_virtual_display() {
    local work="$1" screen="$2" number
    xvfb_pid=""
    for _ in $(seq 20); do
        number=$((100 + RANDOM % 800))
        Xvfb ":$number" -screen 0 "$screen" -nolisten tcp 2> "$work/xvfb.txt" &
        xvfb_pid=$!
        sleep 0.5
        kill -0 "$xvfb_pid" 2> /dev/null && break
        xvfb_pid=""
    done
    [ -n "$xvfb_pid" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.txt"; return 1; }
    export DISPLAY=":$number"
}
