#!/usr/bin/env bash
# The built register on seeded demo data against the local processor
# simulator: start-up must reach the login (TROB_EXIT_AT_LOGIN=1) with
# status 0, under xvfb-run where it is installed, else offscreen.
#   trob_smoke.sh TROB DEMO_SEED PFR_SIMULATOR WORK_FOLDER
set -euo pipefail
TROB="$1" SEED="$2" SIM="$3" WORK="$4"

rm -rf "$WORK"
mkdir -p "$WORK"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
YEAR="$(date +%Y)"

. "$(dirname "$0")/start_simulator.sh"
SIM_PID=""
cleanup() {
    exec 3>&- 2>/dev/null || true
    [ -n "$SIM_PID" ] && kill "$SIM_PID" 2>/dev/null || true
}
trap cleanup EXIT

start_simulator "$SIM" "$WORK" || true
[ -n "$SIM_PID" ] || { echo "no simulator"; exit 1; }

"$SEED" --demo "$WORK/demo" --year "$YEAR" --local "$PORT" --pin 1234

run=(env TROB_EXIT_AT_LOGIN=1 timeout 60 "$TROB" /H "$WORK/demo/kasa/$YEAR")
if command -v xvfb-run >/dev/null; then
    run=(xvfb-run -a "${run[@]}")
else
    run=(env QT_QPA_PLATFORM=offscreen "${run[@]}")
fi
status=0
out="$("${run[@]}" 2>"$WORK/trob.err")" || status=$?
echo "$out"
[ "$status" -eq 0 ] || { cat "$WORK/trob.err"; echo "trob ended with $status"; exit 1; }
grep -q "start-up reached the login" <<<"$out" || { echo "no login line"; exit 1; }

# Without a runtime folder the start reaches the login and says nothing of it.
mkdir -p "$WORK/tmp"
status=0
env -u XDG_RUNTIME_DIR TMPDIR="$WORK/tmp" TROB_EXIT_AT_LOGIN=1 QT_QPA_PLATFORM=offscreen timeout 60 \
    "$TROB" /H "$WORK/demo/kasa/$YEAR" >/dev/null 2>"$WORK/noruntime.err" || status=$?
[ "$status" -eq 0 ] || { cat "$WORK/noruntime.err"; echo "trob without a runtime folder ended with $status"; exit 1; }
! grep -i "runtime" "$WORK/noruntime.err" || { echo "a start without a runtime folder warned"; exit 1; }

# Without a display the program says how to run it and ends with 2.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$TROB" /H "$WORK/demo/kasa/$YEAR" 2>"$WORK/nodisplay.err" || status=$?
[ "$status" -eq 2 ] && grep -q "xvfb-run -a" "$WORK/nodisplay.err" || { echo "no-display status $status"; exit 1; }
echo "smoke passed"
