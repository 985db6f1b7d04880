#!/usr/bin/env bash
# Builds the static Windows x86-64 dependencies with Debian's mingw-w64 from Debian's own
# source packages: Crypto++, OpenSSL's libcrypto, GoogleTest and Google Benchmark.
#   scripts/windows/deps.sh                 build if needed; the prefix is the last line on stdout
#   scripts/windows/deps.sh --print-prefix  only print the prefix path (exit 1 if not built yet)
#   scripts/windows/deps.sh --rebuild       build again even if the prefix is complete
# Environment: TESSARINE_CACHE (default ${XDG_CACHE_HOME:-$HOME/.cache}/tessarine),
#              TESSARINE_JOBS (parallel jobs, default 4).
# The prefix is named after the versions it was built from, so a package update gives a new
# prefix; it is reused once its stamp file, written last, is there. Source packages are kept
# in $TESSARINE_CACHE/sources, so a complete prefix is found again without the network.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mode=build
case ${1:-} in
  "") ;;
  --print-prefix) mode=print ;;
  --rebuild) mode=rebuild ;;
  *) echo "usage: $0 [--print-prefix|--rebuild]" >&2; exit 2 ;;
esac
jobs=${TESSARINE_JOBS:-4}
cache=${TESSARINE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tessarine}
downloads="$cache/sources"
host=x86_64-w64-mingw32
# Crypto++ chooses its random source by this value, so the library and every user agree on it.
winnt=-D_WIN32_WINNT=0x0A00
export LC_ALL=C
log() { echo "deps: $*" >&2; }
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)

if [[ $mode != print ]]; then
  "$root/scripts/setup.sh" g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64 googletest \
    dpkg-dev patch xz-utils perl >&2
fi

source_packages=(libcrypto++ openssl benchmark)
has_sources() {
  local name
  for name in "${source_packages[@]}"; do
    [[ $(apt-cache showsrc --only-source "$name" 2>/dev/null) == *$'\nVersion: '* ]] || return 1
  done
}
# apt-get source needs deb-src entries; a fresh machine has only binary ones. They are
# derived from the machine's own Debian entries, so the same mirror and suites are used.
enable_deb_src() {
  has_sources && return
  if [[ $mode == print ]]; then
    log "apt knows no source packages yet; run $0 first"
    exit 1
  fi
  if ! grep -qsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; then
    local deb822=/etc/apt/sources.list.d/debian.sources classic=/etc/apt/sources.list
    if [[ -f $deb822 ]]; then
      log "adding deb-src entries from $deb822"
      # Each stanza of plain "Types: deb", as deb-src.
      awk 'BEGIN { RS = ""; ORS = "\n\n" }
           /(^|\n)Types: deb(\n|$)/ { sub(/Types: deb(\n|$)/, "Types: deb-src\n"); print }' "$deb822" |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessarine-deb-src.sources >/dev/null
    elif [[ -f $classic ]] && grep -qE '^deb ' "$classic"; then
      log "adding deb-src entries from $classic"
      sed -n 's/^deb /deb-src /p' "$classic" |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/tessarine-deb-src.list >/dev/null
    else
      log "no Debian apt source list found to derive deb-src entries from"
      exit 1
    fi
  fi
  "${sudo_cmd[@]}" apt-get update -qq
  has_sources || { log "apt still knows no source packages for ${source_packages[*]}"; exit 1; }
}

# Prints the versions apt knows of a source package, newest first.
versions_of() {
  local sorted=() version i
  while read -r version; do
    for ((i = ${#sorted[@]}; i > 0; i--)); do
      dpkg --compare-versions "${sorted[i - 1]}" ge "$version" && break
      sorted[i]=${sorted[i - 1]}
    done
    sorted[i]=$version
  done < <(apt-cache showsrc --only-source "$1" | awk '/^Version:/ { print $2 }' | sort -u)
  printf '%s\n' "${sorted[@]}"
}
dsc_of() { echo "$downloads/${1}_${2#*:}.dsc"; }

# Picks the version of a source package to build: one already downloaded if apt still lists
# it, else the newest one the mirror actually serves (a listed version can be missing).
resolve_source() {
  local name=$1 version versions
  versions=$(versions_of "$name")
  for version in $versions; do
    [[ -f $(dsc_of "$name" "$version") ]] && { echo "$version"; return; }
  done
  if [[ $mode == print ]]; then
    echo "${versions%%$'\n'*}"
    return
  fi
  mkdir -p "$downloads"
  for version in $versions; do
    local tmp
    tmp=$(mktemp -d "$downloads/.fetch-XXXXXX")
    if (cd "$tmp" && apt-get source -q --download-only --only-source "$name=$version") >"$tmp.log" 2>&1; then
      mv "$tmp"/* "$downloads/"
      rm -rf "$tmp" "$tmp.log"
      echo "$version"
      return
    fi
    log "$name $version could not be downloaded:"
    grep -E '^(E|Err):' "$tmp.log" >&2 || tail -n 5 "$tmp.log" >&2
    rm -rf "$tmp" "$tmp.log"
  done
  log "no version of $name could be downloaded"
  exit 1
}

enable_deb_src
cryptopp_version=$(resolve_source libcrypto++)
openssl_version=$(resolve_source openssl)
benchmark_version=$(resolve_source benchmark)
version() { dpkg-query -W -f='${Version}' "$1"; }
gtest_version=$(version googletest)
gcc_version=$(version g++-mingw-w64-x86-64-posix)
key="win64-cryptopp${cryptopp_version}-openssl${openssl_version}-gtest${gtest_version}"
key+="-benchmark${benchmark_version}-gcc${gcc_version}"
prefix="$cache/${key//:/_}"
stamp="$prefix/.complete"

if [[ $mode == print ]]; then
  echo "$prefix"
  [[ -f $stamp ]]
  exit
fi

# One build per prefix at a time; a second caller waits and then reuses it.
exec 9>"$prefix.lock"
flock 9
if [[ -f $stamp && $mode != rebuild ]]; then
  log "reusing $prefix"
  echo "$prefix"
  exit 0
fi

# Unpacks a downloaded source package (dpkg-source applies the Debian patches) and prints its folder.
unpack_source() {
  local name=$1 version=$2 tree="$work/src-$1"
  dpkg-source -x "$(dsc_of "$name" "$version")" "$tree" >"$work/unpack-$name.log" 2>&1 ||
    { cat "$work/unpack-$name.log" >&2; exit 1; }
  local series="$tree/debian/patches/series" wanted applied
  if [[ -f $series ]]; then
    wanted=$(grep -cvE '^\s*(#|$)' "$series" || true)
    applied=$( (grep -cvE '^\s*$' "$tree/.pc/applied-patches" 2>/dev/null) || echo 0)
    [[ $wanted == "$applied" ]] || { log "$name: $applied of $wanted Debian patches applied"; exit 1; }
    log "$name $version: $applied Debian patches applied"
  else
    log "$name $version: no Debian patches"
  fi
  echo "$tree"
}

log "building into $prefix"
work="$prefix.work"
rm -rf "$prefix" "$work"
mkdir -p "$work" "$prefix/include" "$prefix/lib/pkgconfig"
export TESSARINE_WIN_DEPS="$prefix"
toolchain="$root/cmake/toolchain-mingw-w64-x86_64.cmake"

# Crypto++: its GNUmakefile detects MinGW from the compiler and adds the per-file ISA flags
# (AES-NI, CLMUL, SHA-NI, AVX2) and -pthread itself. CXXFLAGS goes in through the environment:
# on make's command line it would override the makefile's additions. -O2 and -g0 take the place
# of its default -O3 -g2; _WIN32_WINNT replaces its Windows XP default; -fno-devirtualize is
# its workaround for GCC 12 dropping live code, which its probe enables only on Linux.
src=$(unpack_source libcrypto++ "$cryptopp_version")
log "Crypto++: make static"
cryptopp_cxxflags="-DNDEBUG -O2 -g0 -fno-devirtualize $winnt"
CXXFLAGS="$cryptopp_cxxflags" make -C "$src" -f GNUmakefile -j"$jobs" static \
  CXX=$host-g++-posix AR=$host-ar RANLIB=$host-ranlib >"$work/cryptopp.log" 2>&1 ||
  { tail -n 30 "$work/cryptopp.log" >&2; exit 1; }
grep -q -- '-pthread .*-c rijndael\.cpp' "$work/cryptopp.log" ||
  { log "Crypto++ was not built with its own flags (see $work/cryptopp.log)"; exit 1; }
# Debian's patch names the library libcrypto++; libcryptopp is upstream's name.
mkdir -p "$prefix/include/cryptopp"
install -m 644 "$src"/*.h "$prefix/include/cryptopp/"
ln -s cryptopp "$prefix/include/crypto++"
install -m 644 "$src/libcrypto++.a" "$prefix/lib/"
ln -s libcrypto++.a "$prefix/lib/libcryptopp.a"
# Only the static library is installed, so its Windows system libraries go in Libs.
cat >"$prefix/lib/pkgconfig/libcrypto++.pc" <<PC
prefix=\${pcfiledir}/../..
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: Crypto++
Description: Crypto++ static library for $host (Debian source $cryptopp_version)
Version: ${cryptopp_version%%+*}
Cflags: -I\${includedir} $winnt
Libs: -L\${libdir} -lcrypto++ -lbcrypt -lws2_32
PC

# OpenSSL's libcrypto, for tests that check results against an independent implementation.
src=$(unpack_source openssl "$openssl_version")
log "OpenSSL: libcrypto"
(cd "$src" && ./Configure mingw64 --cross-compile-prefix=$host- CC=gcc-posix CXX=g++-posix \
   no-shared no-tests no-module --prefix="$prefix" --libdir=lib "$winnt" &&
   make -j"$jobs" build_libs && make install_dev) >"$work/openssl.log" 2>&1 ||
  { tail -n 30 "$work/openssl.log" >&2; exit 1; }
rm -f "$prefix/lib/libssl.a" "$prefix/lib/pkgconfig/libssl.pc" "$prefix/lib/pkgconfig/openssl.pc"
rmdir "$prefix/bin"
# Static only: the system libraries move from Libs.private into Libs; bcrypt for its random source.
sed -i -e '/^Libs.private:/d' -e 's/^Libs: .*/& -lbcrypt -lws2_32 -lgdi32 -lcrypt32/' \
  "$prefix/lib/pkgconfig/libcrypto.pc"

cmake_build() {
  local name=$1 src=$2
  shift 2
  log "$name: cmake build"
  { cmake -S "$src" -B "$work/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DBUILD_SHARED_LIBS=OFF "$@" &&
    cmake --build "$work/build-$name" -j"$jobs" && cmake --install "$work/build-$name"; } \
    >"$work/$name.log" 2>&1 || { tail -n 30 "$work/$name.log" >&2; exit 1; }
}

# GoogleTest from the googletest package's sources, with its CMake package (lib/cmake/GTest).
cmake_build googletest /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

# Google Benchmark (lib/cmake/benchmark). Its feature checks only compile when cross-compiling.
src=$(unpack_source benchmark "$benchmark_version")
# Debian's patch stops it reading the version from git; its packaging passes the version in.
benchmark_upstream=${benchmark_version#*:}
cmake_build benchmark "$src" -DGIT_VERSION="${benchmark_upstream%-*}" -DBENCHMARK_ENABLE_TESTING=OFF \
  -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
  -DBENCHMARK_INSTALL_DOCS=OFF

rm -rf "$work"
{
  echo "cryptopp $cryptopp_version CXXFLAGS=$cryptopp_cxxflags"
  echo "openssl $openssl_version"
  echo "googletest $gtest_version"
  echo "benchmark $benchmark_version"
  echo "g++-mingw-w64-x86-64-posix $gcc_version"
} >"$stamp"
log "done"
echo "$prefix"
