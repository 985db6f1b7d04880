#!/usr/bin/env bash
# Cross-builds tessarine.dll and its test suite for Windows x86-64 with
# Debian's mingw-w64, and runs the suite under wine through CTest.
#   scripts/test-windows.sh        build in build-windows/
# The static dependencies (Crypto++, OpenSSL's libcrypto, GoogleTest) are
# built once from Debian's source packages by scripts/windows/deps.sh and
# reused from its cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$("$root/scripts/windows/deps.sh" | tail -n 1)
# shellcheck source=windows/wine-env.sh
source "$root/scripts/windows/wine-env.sh"
trap tessarine_wine_stop EXIT

build="$root/build-windows"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DTESSARINE_WIN_DEPS="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_WERROR=ON \
  -DTESSARINE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
