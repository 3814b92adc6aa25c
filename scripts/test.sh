#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
#   bash scripts/test.sh                       plain build in build/
# Variables for CI's second pass:
#   BUILD_DIR=build-asan SANITIZE=ON           sanitizer build
#   CORE_ONLY=1                                build and run only the core layers' tests
#   SKIP_INSTALL=1                             packages already installed in this run
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
fi

BUILD_DIR="${BUILD_DIR:-build}"
SANITIZE="${SANITIZE:-OFF}"
JOBS="$(nproc)"

configure_args=(-S . -B "$BUILD_DIR" -G Ninja -DREGISTER_SANITIZE="$SANITIZE")
build_args=(--build "$BUILD_DIR" -j "$JOBS")
ctest_args=(--test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS")
if [ "${CORE_ONLY:-0}" = 1 ]; then
    configure_args+=(-DREGISTER_BENCH=OFF)
    build_args+=(--target core_tests)
    ctest_args+=(-L core)
fi

cmake "${configure_args[@]}"
cmake "${build_args[@]}"
ctest "${ctest_args[@]}"
