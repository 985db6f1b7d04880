#!/usr/bin/env bash
# Cross-builds tessarine.dll and the example host for Windows x86-64, and
# runs host.exe under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/windows/deps.sh" | tail -n 1)
# shellcheck source=windows/wine-env.sh
source "$root/scripts/windows/wine-env.sh"
trap tessarine_wine_stop EXIT

build="$root/build-windows"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DTESSARINE_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target example_host
"$WINE" "$build/host.exe"
