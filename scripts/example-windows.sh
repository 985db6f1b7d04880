#!/usr/bin/env bash
# Cross-builds tessarine.dll and the example host for Windows x86-64, and
# runs host.exe under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=windows/build-env.sh
source "$root/scripts/windows/build-env.sh"

build="$root/build-windows"
tessarine_windows_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target example_host
"$WINE" "$build/host.exe"
