#!/usr/bin/env bash
# Installs everything the register needs to build, test and run on Debian 12.
# Safe to rerun; stops on the first error; uses sudo only when not root.
set -euo pipefail

if [ "$(id -u)" -eq 0 ]; then
    SUDO=()
else
    SUDO=(sudo)
fi

PACKAGES=(
    g++ cmake ninja-build pkgconf ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev
    libcpprest-dev libboost-dev libssl-dev
    libqrencode-dev libgif-dev zbar-tools
    libsqlite3-dev
    tzdata fonts-dejavu-core
    xvfb xauth xdotool
)

"${SUDO[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${SUDO[@]}" apt-get install -y --no-install-recommends "${PACKAGES[@]}"
