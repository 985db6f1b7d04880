#!/usr/bin/env bash
# Runs a few benchmark rows on tessarine.dll under wine: load-to-ready and
# some export / raw Crypto++ / OpenSSL rows, and writes
# bench/windows/RESULTS.md. Indicative only: wine is not Windows, and the
# DLL's loader, heap and random source here are wine's.
#   scripts/bench-windows.sh [repetitions]     (default 10)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
repetitions=${1:-10}
build="$root/build-windows-bench"
# shellcheck source=windows/build-env.sh
source "$root/scripts/windows/build-env.sh"
"$root/scripts/setup.sh" python3-matplotlib
tessarine_windows_configure "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARINE_BUILD_TESTS=OFF
cmake --build "$build" -j"$(nproc)" --target tessarine_bench

common=(--benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true --benchmark_min_time=0.1
        --benchmark_out_format=json --benchmark_enable_random_interleaving=true)
rows='AesGcm(En|De)crypt_.*/(64|1024|16384)$|Sha256_.*/1024$|HmacSha256_.*/1024$|RsaSign_.*/2048|RsaVerify_.*/2048'
rows+='|Rand_.*threads:1$'
cd "$build/bench"
wine_run="$root/scripts/windows/wine-run"
"$wine_run" tessarine_bench.exe "${common[@]}" --benchmark_filter="$rows" --benchmark_out=bench-results.json
"$wine_run" tessarine_bench.exe "${common[@]}" --benchmark_filter='LoadToReady' --benchmark_out=bench-startup.json

mkdir -p "$root/bench/windows"
/usr/bin/python3 "$root/tools/bench_report.py" "$root/bench/windows" bench-results.json bench-startup.json
report="$root/bench/windows/RESULTS.md"
{
  echo "> Indicative only: tessarine.dll and its benchmarks cross-built with mingw-w64 and run under wine"
  echo "> on the Linux machine below (scripts/bench-windows.sh). Wine is not Windows; the targets belong to"
  echo "> the Linux report. Here the raw random side is one BCryptGenRandom call, OpenSSL is built from"
  echo "> Debian's source for the target, and the DLL carries its own Crypto++, so load-to-ready includes"
  echo "> loading and relocating the whole DLL under wine."
  echo
  cat "$report"
} >"$report.new"
mv "$report.new" "$report"
echo "wrote $report"
