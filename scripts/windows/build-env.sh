# Sourced by the Windows scripts: the static dependencies (built once, then
# taken from the cache), the wine environment with its server stopped when
# the script ends, and the cross-build's configure step.
#   source scripts/windows/build-env.sh
#   tessarine_windows_configure BUILD_DIR [CMAKE_ARGUMENT...]
tessarine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tessarine_win_deps=$("$tessarine_root/scripts/windows/deps.sh" | tail -n 1)
# shellcheck source=wine-env.sh
source "$tessarine_root/scripts/windows/wine-env.sh"
trap tessarine_wine_stop EXIT

tessarine_windows_configure() {
  local build=$1
  shift
  cmake -S "$tessarine_root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$tessarine_root/cmake/toolchain-mingw-w64-x86_64.cmake" \
    -DTESSARINE_WIN_DEPS="$tessarine_win_deps" "$@" >/dev/null
}
