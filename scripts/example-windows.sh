#!/usr/bin/env bash
# Cross-builds tessarine.dll and the example host for Windows x86-64, and
# runs host.exe under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
# shellcheck source=windows/build-env.sh
source "$root/scripts/windows/build-env.sh"
tessarine_windows_configure "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_BUILD_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target example_host
"$root/scripts/windows/wine-run" "$build/host.exe"
