#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
#   bash scripts/test.sh                 plain build in build/
#   BUILD_DIR=build-asan SANITIZE=ON bash scripts/test.sh   sanitizer build
# SKIP_INSTALL=1 skips the package install (already done in this run).
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
fi

BUILD_DIR="${BUILD_DIR:-build}"
SANITIZE="${SANITIZE:-OFF}"
TEST_REGEX="${TEST_REGEX:-}"
JOBS="$(nproc)"

cmake -S . -B "$BUILD_DIR" -G Ninja -DREGISTER_SANITIZE="$SANITIZE"
cmake --build "$BUILD_DIR" -j "$JOBS"

ctest_args=(--test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS")
if [ -n "$TEST_REGEX" ]; then
    ctest_args+=(-R "$TEST_REGEX")
fi
ctest "${ctest_args[@]}"
