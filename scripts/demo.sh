#!/usr/bin/env bash
# Starts the register on demo data against the local processor simulator.
#   bash scripts/demo.sh [--fresh]
# TROB_DEMO       the demo's folder (default ~/trob-demo); --fresh seeds it anew
# TROB_PFR_PORT   the simulator's port (default 18081)
# SKIP_INSTALL=1  the Debian packages are installed already
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display. On a virtual screen nobody sees (it only proves the start; Ctrl+C stops it):" >&2
    echo "    xvfb-run -a bash scripts/demo.sh" >&2
    echo "To type into it and look at it, see \"Start the register on demo data\" in README.md." >&2
    exit 2
fi

FRESH=0
for arg in "$@"; do
    case "$arg" in
        --fresh) FRESH=1 ;;
        *) echo "usage: bash scripts/demo.sh [--fresh]" >&2; exit 1 ;;
    esac
done

DEMO="${TROB_DEMO:-$HOME/trob-demo}"
PORT="${TROB_PFR_PORT:-18081}"
PIN=1234
YEAR="$(date +%Y)"
DATA="$DEMO/kasa/$YEAR"

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
fi

# Configured once: the build itself configures again when a CMake file changes.
if [ ! -f build/CMakeCache.txt ] || [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja >/dev/null
fi
cmake --build build -j "$(nproc)" --target trob demo_seed_tool pfr_simulator

TROB=build/register_app/app/trob
SEED=build/tools/demo_seed/demo_seed
SIM=build/tools/processor_sim/pfr_simulator

mkdir -p "$DEMO"
DEMO="$(cd "$DEMO" && pwd)"
DATA="$DEMO/kasa/$YEAR"
if [ "$FRESH" = 1 ]; then
    rm -rf "$DEMO/kasa" "$DEMO/vesbo" "$DEMO/stampa" "$DEMO/pfr-certs"
fi
if [ ! -f "$DATA/TrobCfg.dat" ]; then
    "$SEED" --demo "$DEMO" --year "$YEAR" --local "$PORT" --pin "$PIN"
fi

# The simulator ends at the end of its standard input: hold it open. Its
# log grows run after run; this run's lines start after the current end.
SIM_LOG="$DEMO/pfr_simulator.log"
touch "$SIM_LOG"
LOG_START=$(($(wc -l <"$SIM_LOG") + 1))
echo "=== $(date '+%Y-%m-%d %H:%M:%S') demo.sh starts the simulator" >>"$SIM_LOG"
FIFO="$(mktemp -u "${TMPDIR:-/tmp}/trob-sim.XXXXXX")"
mkfifo -m 600 "$FIFO"
"$SIM" --local "$PORT" --pin "$PIN" --data "$DEMO/pfr-data" <"$FIFO" >>"$SIM_LOG" 2>&1 &
SIM_PID=$!
exec 3>"$FIFO"
rm -f "$FIFO"

stop_simulator() {
    exec 3>&- || true
    if kill -0 "$SIM_PID" 2>/dev/null; then
        kill "$SIM_PID" 2>/dev/null || true
        wait "$SIM_PID" 2>/dev/null || true
    fi
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

answered=0
for _ in $(seq 1 50); do
    if ! kill -0 "$SIM_PID" 2>/dev/null; then
        break
    fi
    # Its own address line, so another program on the port is not taken for it.
    if tail -n "+$LOG_START" "$SIM_LOG" | grep -q "127.0.0.1:$PORT" && kill -0 "$SIM_PID" 2>/dev/null &&
        (exec 4<>"/dev/tcp/127.0.0.1/$PORT") 2>/dev/null; then
        answered=1
        break
    fi
    sleep 0.2
done
if [ "$answered" != 1 ]; then
    echo "The processor simulator does not answer on port $PORT (see $SIM_LOG);" >&2
    echo "set TROB_PFR_PORT to a free port." >&2
    exit 1
fi

# The record points at the simulator's port of this run.
"$SEED" --demo "$DEMO" --year "$YEAR" --local "$PORT" --pin "$PIN" --config-only 1 >/dev/null

cat <<INFO
Register on demo data: $DATA
  user: Kasir   password: 1234   processor PIN: $PIN (local simulator on port $PORT)
  goods: 8600000000017 ... 8600000000055, short codes 1, 2, 3; code 0 opens the goods search
  keys: Enter next field, F9 pay, P register menu, L login, Del delete line, Tab receipt list
  close: Alt+F4 (also without a window manager); Ctrl+C here stops the register and the simulator
  scale code: 2700010015008 (Sir trapist, 1,500 kg); consumer cards 1001, 1002 (key K)
  printouts (PDF): $DEMO/stampa
  simulator log: $SIM_LOG (earlier runs kept above this one)
  the virtual processor, set up but not in use:
    $SIM --virtual 18443 --pac DEMO1234 --certs $DEMO/pfr-certs
INFO

status=0
"$TROB" /H "$DATA" || status=$?
exit "$status"
