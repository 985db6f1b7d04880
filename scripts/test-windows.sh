#!/usr/bin/env bash
# Cross-builds tessarine.dll and its test suite for Windows x86-64 with
# Debian's mingw-w64, and runs the suite under wine through CTest.
#   scripts/test-windows.sh        build in build-windows/
# The static dependencies (Crypto++, OpenSSL's libcrypto, GoogleTest) are
# built once from Debian's source packages by scripts/windows/deps.sh and
# reused from its cache.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
# shellcheck source=windows/build-env.sh
source "$root/scripts/windows/build-env.sh"
tessarine_windows_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_WERROR=ON -DTESSARINE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
