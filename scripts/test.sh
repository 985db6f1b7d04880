#!/usr/bin/env bash
# Sets up, builds everything and runs the whole test suite through CTest.
#   scripts/test.sh                      plain build (build/)
#   scripts/test.sh address,undefined    under AddressSanitizer and UBSan (build-address-undefined/)
#   scripts/test.sh thread               under ThreadSanitizer (build-thread/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=${1:-}
"$root/scripts/setup.sh"

build="$root/build"
[[ -n $sanitize ]] && build="$root/build-${sanitize//,/-}"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_SANITIZE="$sanitize" -DTESSARINE_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
# ThreadSanitizer cannot map its shadow memory under full address-space randomisation.
runner=()
[[ $sanitize == *thread* ]] && command -v setarch >/dev/null && runner=(setarch "$(uname -m)" -R)
"${runner[@]}" ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
