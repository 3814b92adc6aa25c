#!/usr/bin/env bash
# The built register as a new user meets it on a bare X server (Xvfb, no
# window manager) with real key presses: log in as the README says, open
# and close the register menu, sell, pay, and close the register with
# Alt+F4. The main window must cover the screen and keep the keyboard after
# each dialog. Skips (77) without Xvfb or xdotool.
#   trob_bare_desktop.sh TROB DEMO_SEED PFR_SIMULATOR WORK_FOLDER
set -euo pipefail
TROB="$1" SEED="$2" SIM="$3" WORK="$4"

for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done

rm -rf "$WORK"
mkdir -p "$WORK"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
YEAR="$(date +%Y)"

PIDS=()
cleanup() {
    exec 3>&- 2>/dev/null || true
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
fail() {
    echo "FAILED: $*"
    command -v xwd >/dev/null && xwd -root -silent >"$WORK/screen.xwd" 2>/dev/null &&
        echo "the screen: $WORK/screen.xwd"
    echo "--- trob"; cat "$WORK/trob.log" 2>/dev/null || true
    echo "--- simulator"; cat "$WORK/sim.log" 2>/dev/null || true
    exit 1
}

. "$(dirname "$0")/../../support/start_xvfb.sh"
start_xvfb "$WORK" || exit 1
PIDS+=("$XVFB_PID")

. "$(dirname "$0")/start_simulator.sh"
start_simulator "$SIM" "$WORK" --data "$WORK/pfr-data" && PIDS+=("$SIM_PID")
[ -n "$SIM_PID" ] || fail "no simulator"

"$SEED" --demo "$WORK/demo" --year "$YEAR" --local "$PORT" --pin 1234 >/dev/null

"$TROB" /H "$WORK/demo/kasa/$YEAR" >"$WORK/trob.log" 2>&1 &
TROB_PID=$!
PIDS+=("$TROB_PID")

# The window of that title, once it is mapped (up to 20 s). The search is
# retried rather than left to --sync: xdotool ends with BadWindow when a
# window it is looking at goes away, as Qt's start-up windows do.
window() {
    local found=""
    for _ in $(seq 1 100); do
        found="$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1)" || true
        [ -n "$found" ] && break
        sleep 0.2
    done
    echo "$found"
}
focused() { xdotool getwindowfocus 2>/dev/null || true; }
settle() { sleep "${1:-0.7}"; }
# Waits up to 15 s for the keyboard to be on (is) or off (isnt) that window:
# a slow machine or a sanitizer build takes longer than the settling pause.
focus() {
    local want="$1" win="$2"
    for _ in $(seq 1 150); do
        local now
        now="$(focused)"
        if [ "$want" = is ]; then [ "$now" = "$win" ] && return 0; else [ "$now" != "$win" ] && return 0; fi
        sleep 0.1
    done
    return 1
}

LOGIN="$(window Login)" || true
[ -n "$LOGIN" ] || fail "no login window"
settle
focus is "$LOGIN" || fail "the login window has no keyboard"
xdotool key Return          # Kasir is the only user: on to the password
xdotool type --delay 50 1234
xdotool key Return
MAIN="$(window Trob)" || true
[ -n "$MAIN" ] || fail "no register window after the README's password"
settle 1.5

read -r SCREEN_W SCREEN_H < <(xdotool getdisplaygeometry)
eval "$(xdotool getwindowgeometry --shell "$MAIN")"
[ "$WIDTH" = "$SCREEN_W" ] && [ "$HEIGHT" = "$SCREEN_H" ] && [ "$X" = 0 ] && [ "$Y" = 0 ] ||
    fail "the window is ${WIDTH}x${HEIGHT} at $X,$Y on a ${SCREEN_W}x${SCREEN_H} screen"
focus is "$MAIN" || fail "the register window has no keyboard after the login"

# The register menu opens and closes; the keyboard comes back.
xdotool key p
settle
focus isnt "$MAIN" || fail "P opened no register menu"
xdotool key Escape
settle
focus is "$MAIN" || fail "the keyboard did not come back after the register menu"

# A sale typed after the dialog lands in the code field and is paid.
xdotool type --delay 50 2
xdotool key Return
settle
xdotool key F9
settle
focus isnt "$MAIN" || fail "F9 opened no payment"
xdotool type --delay 50 20
xdotool key Down Return
for _ in $(seq 1 50); do
    grep -q "POST /api/v3/invoices.* -> 200" "$WORK/sim.log" && break
    sleep 0.2
done
grep -q "POST /api/v3/invoices.* -> 200" "$WORK/sim.log" || fail "no invoice was signed"
settle
focus is "$MAIN" || fail "the keyboard did not come back after the payment"

xdotool key alt+F4
status=""
for _ in $(seq 1 50); do
    if ! kill -0 "$TROB_PID" 2>/dev/null; then
        status=0
        wait "$TROB_PID" || status=$?
        break
    fi
    sleep 0.2
done
[ -n "$status" ] || fail "Alt+F4 did not close the register"
[ "$status" = 0 ] || fail "the register ended with $status after Alt+F4"
echo "bare desktop passed"
