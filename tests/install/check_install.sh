#!/usr/bin/env bash
# Installs the library into a private prefix inside the build tree, checks
# what lands there, then builds examples/host.c against the installed copy
# twice (CMake package, pkg-config) and runs both builds.
#   check_install.sh <source dir> <build dir> <work parent> <libdir> <includedir> <cmake> <C compiler>
set -euo pipefail
source_dir=$1 build_dir=$2 work_parent=$3 libdir=$4 includedir=$5 cmake=$6 cc=$7

fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir -p "$work_parent"
work=$(mktemp -d "$work_parent/install.XXXXXX")
# Kept on failure for inspection; removed once everything passed.
trap 'status=$?; if ((status == 0)); then rm -rf "$work"; else echo "left in $work" >&2; fi' EXIT
prefix=$work/prefix
lib=$prefix/$libdir

"$cmake" --install "$build_dir" --prefix "$prefix" >"$work/install.log"

# Exactly what a host needs, nothing else (no tests, benchmarks, example or
# internal headers).
expected=$(printf '%s\n' \
  "$includedir/tessarine.h" \
  "$libdir/cmake/Tessarine/TessarineConfig.cmake" \
  "$libdir/cmake/Tessarine/TessarineConfigVersion.cmake" \
  "$libdir/cmake/Tessarine/TessarineTargets-CONFIG.cmake" \
  "$libdir/cmake/Tessarine/TessarineTargets.cmake" \
  "$libdir/libtessarine.so" \
  "$libdir/libtessarine.so.1" \
  "$libdir/libtessarine.so.1.0.0" \
  "$libdir/pkgconfig/tessarine.pc" | sort)
actual=$(cd "$prefix" && find . -mindepth 1 \( -type f -o -type l \) | sed 's|^\./||' |
         sed 's|TessarineTargets-[a-z]*\.cmake$|TessarineTargets-CONFIG.cmake|' | sort)
[[ $actual == "$expected" ]] || fail "installed files differ from the expected set:
$(diff <(echo "$expected") <(echo "$actual") || true)"

cmp -s "$source_dir/include/tessarine.h" "$prefix/$includedir/tessarine.h" || fail "installed header differs"
[[ -f $lib/libtessarine.so.1.0.0 && ! -L $lib/libtessarine.so.1.0.0 ]] || fail "libtessarine.so.1.0.0 is not a file"
[[ $(readlink "$lib/libtessarine.so.1") == libtessarine.so.1.0.0 ]] || fail "libtessarine.so.1 does not link to libtessarine.so.1.0.0"
[[ $(readlink "$lib/libtessarine.so") == libtessarine.so.1 ]] || fail "libtessarine.so does not link to libtessarine.so.1"
dynamic=$(objdump -p "$lib/libtessarine.so.1.0.0")
grep -Eq 'SONAME +libtessarine\.so\.1$' <<<"$dynamic" || fail "installed library lacks SONAME libtessarine.so.1"
! grep -Eq 'R(UN)?PATH' <<<"$dynamic" || fail "installed library keeps a build-tree run path"

# Runs a host built against the install; the loader must pick the installed
# library, not the one in the build tree.
run_host() {
  local host=$1 loaded status=0
  loaded=$(LD_LIBRARY_PATH="$lib" ldd "$host" | awk '$1 == "libtessarine.so.1" { print $3 }')
  [[ $(realpath "$loaded") == "$(realpath "$lib/libtessarine.so.1.0.0")" ]] ||
    fail "$host loads '$loaded', not the installed library"
  LD_LIBRARY_PATH="$lib" "$host" >"$host.log" 2>&1 || status=$?
  ((status == 0)) || { cat "$host.log" >&2; fail "$host exited with $status"; }
  echo "$host ran against $loaded"
}

# 1. CMake: find_package(Tessarine 1) and the imported target Tessarine::tessarine.
"$cmake" -S "$source_dir/tests/install/consumer" -B "$work/cmake-host" -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_PREFIX_PATH="$prefix" -DHOST_SOURCE="$source_dir/examples/host.c" >"$work/cmake-host.log" 2>&1 ||
  { cat "$work/cmake-host.log" >&2; fail "consumer project did not configure"; }
"$cmake" --build "$work/cmake-host" >>"$work/cmake-host.log" 2>&1 ||
  { cat "$work/cmake-host.log" >&2; fail "consumer project did not build"; }
run_host "$work/cmake-host/host"

# 2. pkg-config, with the compiler alone.
export PKG_CONFIG_PATH=$lib/pkgconfig
[[ $(pkg-config --modversion tessarine) == 1.0.0 ]] || fail "pkg-config reports version $(pkg-config --modversion tessarine)"
flags=$(pkg-config --cflags --libs tessarine)
# shellcheck disable=SC2086  # the flags are meant to split into words
"$cc" -o "$work/pkg-config-host" "$source_dir/examples/host.c" $flags || fail "host did not build with: $flags"
run_host "$work/pkg-config-host"
