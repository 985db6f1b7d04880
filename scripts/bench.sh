#!/usr/bin/env bash
# Builds the benchmarks optimised, runs every one of them in one run and
# writes bench/RESULTS.md and bench/throughput.png.
#   scripts/bench.sh [repetitions]     (default 20; the report uses medians)
# Run it on a quiet machine: other load shows up in the ratios. Many short
# repetitions, interleaved at random, keep slow drift in the machine's speed
# out of the medians.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-20}
"$root/scripts/setup.sh" python3-matplotlib

build="$root/build-bench"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tessarine_bench

bench="$build/bench/tessarine_bench"
common=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_min_time=0.1
        --benchmark_out_format=json)
startup='LoadToReady|Reinitialize'
# Every row but start-up, repetitions interleaved at random so that drift in
# the machine's speed spreads over all rows; then the start-up rows, likewise
# interleaved, on their own: the load probe's fresh process is sensitive to
# what ran before.
"$bench" "${common[@]}" --benchmark_enable_random_interleaving=true --benchmark_filter="-($startup)" \
  --benchmark_out="$build/bench-results.json"
"$bench" "${common[@]}" --benchmark_enable_random_interleaving=true --benchmark_filter="$startup" \
  --benchmark_out="$build/bench-startup.json"
# Debian's interpreter, where the matplotlib package installs.
/usr/bin/python3 "$root/tools/bench_report.py" "$root/bench" "$build/bench-results.json" "$build/bench-startup.json"
