# Sourced by the Windows scripts once they have set build (their build folder): one run per
# build folder at a time, the static dependencies (built once, then taken from the cache), a
# wine prefix of the run's own in the build folder, removed with its server when the script
# ends, and the cross-build's configure step.
#   build=...; source scripts/windows/build-env.sh
#   tessarine_windows_configure BUILD_DIR [CMAKE_ARGUMENT...]
tessarine_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

# A second run in the same build folder waits for the first, as both would write the same
# files. The script starts again under flock -o, which holds the lock in its own process, so
# no program of the run inherits it (wine's helpers may outlive the program that started them).
tessarine_build_lock="$build/.run.lock"
if [[ ${TESSARINE_BUILD_LOCK:-} != "$tessarine_build_lock" ]]; then
  mkdir -p "$build"
  flock -n "$tessarine_build_lock" true || echo "waiting for the other run in $build" >&2
  TESSARINE_BUILD_LOCK=$tessarine_build_lock exec flock -o "$tessarine_build_lock" "$BASH" "$0" "$@"
fi

tessarine_win_deps=$("$tessarine_root/scripts/windows/deps.sh" | tail -n 1)
# shellcheck source=wine-env.sh
source "$tessarine_root/scripts/windows/wine-env.sh"
trap tessarine_wine_stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
tessarine_wine_private "$build/wineprefix"

tessarine_windows_configure() {
  local build=$1
  shift
  cmake -S "$tessarine_root" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$tessarine_root/cmake/toolchain-mingw-w64-x86_64.cmake" \
    -DTESSARINE_WIN_DEPS="$tessarine_win_deps" "$@" >/dev/null
}
