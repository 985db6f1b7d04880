#!/usr/bin/env bash
# Proves the Windows toolchain end to end: builds (or reuses) the dependencies, cross-builds
# tests/windows/toolchain_check in a fresh build-windows-check/ and runs it with CTest under wine.
#   scripts/windows/check-toolchain.sh          reuse the dependency cache and wine prefix
#   scripts/windows/check-toolchain.sh --cold   a first run: everything built in a new, empty
#                                               cache (removed at the end), the shared one untouched
# Environment as for deps.sh and wine-env.sh (TESSARINE_CACHE, TESSARINE_JOBS, TESSARINE_WINEPREFIX).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
jobs=${TESSARINE_JOBS:-4}
cold=
case ${1:-} in
  "") ;;
  --cold)
    cold=$(mktemp -d "${TMPDIR:-/tmp}/tessarine-cold-XXXXXX")
    export TESSARINE_CACHE=$cold
    unset TESSARINE_WINEPREFIX
    ;;
  *) echo "usage: $0 [--cold]" >&2; exit 2 ;;
esac

cleanup() {
  tessarine_wine_stop 2>/dev/null || true
  [[ -z $cold ]] || rm -rf "$cold"
}
trap cleanup EXIT
prefix=$("$here/deps.sh" | tail -n 1)
# shellcheck source=wine-env.sh
source "$here/wine-env.sh"

build="$root/build-windows-check"
rm -rf "$build"
cmake -S "$root/tests/windows/toolchain_check" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" -DTESSARINE_WIN_DEPS="$prefix" >/dev/null
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
