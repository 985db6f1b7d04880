#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds per target]   (default 60)
# Longer local runs: scripts/fuzz.sh 3600; a crash leaves crash-* files in
# build-fuzz/findings/<target>/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/scripts/setup.sh" clang libclang-rt-14-dev
build="$root/build-fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSARINE_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
for source in "$root"/fuzz/fuzz_*.cpp; do
  name=$(basename "$source" .cpp)
  target="$build/fuzz/$name"
  corpus="$root/fuzz/corpus/${name#fuzz_}"
  work="$build/findings/${name#fuzz_}"
  mkdir -p "$work/corpus"
  log="$work/fuzz.log"
  echo "== $name for ${seconds}s (log: $log)"
  if (cd "$work" && "$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
        corpus "$corpus" >"$log" 2>&1); then
    tail -n 12 "$log"
  else
    status=1
    # The whole report: libFuzzer's crash report, the sanitizer's stack
    # and the path of the reproducer it wrote.
    echo "!! $name failed; its whole log follows"
    cat "$log"
    for reproducer in "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-*; do
      [[ -e $reproducer ]] && echo "!! reproducer: $reproducer"
    done
  fi
done
if ((status == 0)); then echo "fuzz: all targets ran clean"; fi
exit $status
