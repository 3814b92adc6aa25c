#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test.
#   bash scripts/test.sh                       plain build in build/, warnings are errors
# Variables for CI's second pass:
#   BUILD_DIR=build-asan SANITIZE=ON           sanitizer build (benchmarks left out, warnings
#                                              not errors: the sanitizers' instrumentation
#                                              makes GCC warn about code it rewrote)
#   WERROR=ON|OFF                              overrides whether warnings are errors
#   CORE_ONLY=1                                build and run only the core layers' tests
#                                              (a quick local check)
#   SKIP_INSTALL=1                             packages already installed in this run
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${SKIP_INSTALL:-0}" != 1 ]; then
    bash scripts/install-deps.sh
fi

BUILD_DIR="${BUILD_DIR:-build}"
SANITIZE="${SANITIZE:-OFF}"
if [ "$SANITIZE" = ON ]; then
    WERROR="${WERROR:-OFF}"
else
    WERROR="${WERROR:-ON}"
fi
JOBS="$(nproc)"

configure_args=(-S . -B "$BUILD_DIR" -G Ninja -DREGISTER_SANITIZE="$SANITIZE" -DREGISTER_WERROR="$WERROR")
build_args=(--build "$BUILD_DIR" -j "$JOBS")
ctest_args=(--test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS")
if command -v ccache >/dev/null; then
    # Objects are cached by content, not by checkout path, so a fresh clone
    # on a machine that built before compiles only what changed.
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
    configure_args+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ "$SANITIZE" = ON ]; then
    # The plain build already builds the benchmarks; they are run by hand.
    configure_args+=(-DREGISTER_BENCH=OFF)
    # Libraries' allocations kept for the process's life, each with its reason.
    export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
if [ "${CORE_ONLY:-0}" = 1 ]; then
    configure_args+=(-DREGISTER_BENCH=OFF)
    build_args+=(--target core_tests)
    ctest_args+=(-L core)
fi

cmake "${configure_args[@]}"
cmake "${build_args[@]}"
ctest "${ctest_args[@]}"
