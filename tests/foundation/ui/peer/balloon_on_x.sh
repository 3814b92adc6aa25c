#!/usr/bin/env bash
# Runs the balloon probe on a bare X server of its own (Xvfb, no window or
# compositing manager). Skips (77) without Xvfb.
#   balloon_on_x.sh PROBE WORK_FOLDER
set -euo pipefail
PROBE="$1" WORK="$2"
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
rm -rf "$WORK"
mkdir -p "$WORK"
XVFB_PID=""
trap '[ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true' EXIT
. "$(dirname "$0")/../../../support/start_xvfb.sh"
start_xvfb "$WORK" || exit 1
export XDG_RUNTIME_DIR="$WORK/run"
mkdir -m 700 -p "$XDG_RUNTIME_DIR"
cd "$WORK"
"$PROBE"
