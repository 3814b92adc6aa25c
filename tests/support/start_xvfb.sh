# Sourced by the tests that need a bare X server. start_xvfb WORK starts
# Xvfb on a display number of the server's own choosing (1024x768, no
# window or compositing manager), exports DISPLAY and sets XVFB_PID;
# returns 1 with the server's log when no display came up.
start_xvfb() {
    local work="$1"
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local number=""
    for _ in $(seq 1 100); do
        number="$(tr -dc 0-9 <"$work/display")"
        [ -n "$number" ] && break
        sleep 0.1
    done
    [ -n "$number" ] || { cat "$work/xvfb.log"; echo "no Xvfb display"; return 1; }
    export DISPLAY=":$number"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
}
