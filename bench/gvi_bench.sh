#!/usr/bin/env bash
# Loading and matching two version documents of 1,000 to 200,000 files, against a plain read
# of the same two files (cat > /dev/null). Best of five runs each, whole process times.
#   bench/gvi_bench.sh [FILES...]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_lib.sh
build_native_bench gvi_bench
bench=build/bench/gvi_bench
work=$PWD/build/bench/gvi-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

read_both() { cat "$work/installed.dat" "$work/latest.dat" >/dev/null; }

printf '%9s %10s %11s %11s %11s %7s   %s\n' files bytes "cat (s)" "gvi (s)" "per 1k (ms)" ratio \
  "inside the best run"
for files in "${@:-1000 10000 100000 200000}"; do
  for n in $files; do
    "$bench" generate "$n" "$work"
    bytes=$(($(stat -c %s "$work/installed.dat") + $(stat -c %s "$work/latest.dat")))
    read_both
    cat_time=$(best_of_five read_both)
    gvi_time=$(best_of_five "$bench" plan "$work/installed.dat" "$work/latest.dat")
    detail=$("$bench" plan "$work/installed.dat" "$work/latest.dat")
    awk -v n="$n" -v b="$bytes" -v c="$cat_time" -v g="$gvi_time" -v d="$detail" \
      'BEGIN { printf "%9d %10d %11.4f %11.4f %11.4f %7.1f   %s\n", n, b, c, g, g * 1e6 / n, g / c, d }'
  done
done
