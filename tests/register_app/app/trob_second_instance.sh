#!/usr/bin/env bash
# Two built registers on the same demo data: the second start finds the
# first through its single-instance socket and ends at once with status 1,
# before it shows a window or reaches the login; the first runs on.
#   trob_second_instance.sh TROB DEMO_SEED WORK_FOLDER
set -euo pipefail
TROB="$1" SEED="$2" WORK="$3"

rm -rf "$WORK"
mkdir -p "$WORK"
export XDG_RUNTIME_DIR="$WORK/run" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=offscreen
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
YEAR="$(date +%Y)"
DATA="$WORK/demo/kasa/$YEAR"
SOCKET="$XDG_RUNTIME_DIR/Trob.instance"

# No processor answers on this port: the first register waits in its
# settings dialog, listening, until it is stopped.
"$SEED" --demo "$WORK/demo" --year "$YEAR" --local 9 --pin 1234 >/dev/null

FIRST_PID=""
cleanup() {
    if [ -n "$FIRST_PID" ] && kill -0 "$FIRST_PID" 2>/dev/null; then
        kill "$FIRST_PID" 2>/dev/null || true
        wait "$FIRST_PID" 2>/dev/null || true
    fi
}
trap cleanup EXIT

"$TROB" /H "$DATA" >"$WORK/first.out" 2>"$WORK/first.err" &
FIRST_PID=$!
for _ in $(seq 1 100); do
    [ -S "$SOCKET" ] && break
    kill -0 "$FIRST_PID" 2>/dev/null || { cat "$WORK/first.err"; echo "the first register ended"; exit 1; }
    sleep 0.1
done
[ -S "$SOCKET" ] || { echo "the first register never listened"; exit 1; }

# Were the probe not answered, the second would go on and print the login line.
status=0
started=$(date +%s%N)
out="$(env TROB_EXIT_AT_LOGIN=1 timeout 20 "$TROB" /H "$DATA" 2>"$WORK/second.err")" || status=$?
elapsed_ms=$(( ($(date +%s%N) - started) / 1000000 ))
[ "$status" -eq 1 ] || { echo "$out"; cat "$WORK/second.err"; echo "the second register ended with $status"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "the second register went on past the probe"; exit 1; }
kill -0 "$FIRST_PID" 2>/dev/null || { echo "the probe ended the first register"; exit 1; }
echo "second start ended with 1 after ${elapsed_ms} ms; the first runs on"
