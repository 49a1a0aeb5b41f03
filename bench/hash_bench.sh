#!/usr/bin/env bash
# SHA-256 of one 1 GiB file, from the page cache: the launcher's HashFile (x86_64 build under
# wine64) against a bare BCrypt loop (ReadFile + BCryptHashData, the same 1 MiB buffer) under the
# same wine64, which is the most the platform gives here; and, for the record, sha256sum natively.
# Best of RUNS each, alternating. Prints the three throughputs, the ratio HashFile/bare (target:
# at least 0.9) and the ratio against sha256sum. Every digest must agree.
#   bench/hash_bench.sh           RUNS=N MIB=N (defaults 3 runs, 1024 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
runs=${RUNS:-3}
mib=${MIB:-1024}
build=$root/build/bench-win64
work=$build/hash-bench

build_windows_bench hash_bench

rm -rf "$work"
mkdir -p "$work"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/big.bin"
stop() {
  stop_wine_session
  rm -rf "$work"
}
trap stop EXIT

start_wine_session

size=$(stat -c %s "$work/big.bin")
file=$(windows_path "$work/big.bin")
expected=$(sha256sum "$work/big.bin" | cut -d' ' -f1)  # also brings the file into the cache
best_launcher="" best_bare="" best_native=""
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }'; }
for ((run = 1; run <= runs; run++)); do
  for mode in launcher bare; do
    read -r digest seconds < <("$VEX_WINE" "$build/hash_bench.exe" "$mode" "$file" |
      tr -d '\r')
    [[ $digest == "$expected" ]] || { echo "$mode: digest $digest, sha256sum $expected"; exit 1; }
    if [[ $mode == launcher ]]; then best_launcher=$(best "$best_launcher" "$seconds")
    else best_bare=$(best "$best_bare" "$seconds"); fi
  done
  begin=$(date +%s.%N)
  digest=$(sha256sum "$work/big.bin" | cut -d' ' -f1)
  finish=$(date +%s.%N)
  [[ $digest == "$expected" ]] || { echo "sha256sum differs between runs"; exit 1; }
  best_native=$(best "$best_native" "$(awk -v a="$begin" -v b="$finish" 'BEGIN { print b - a }')")
done

awk -v s="$size" -v l="$best_launcher" -v b="$best_bare" -v n="$best_native" -v r="$runs" 'BEGIN {
  printf "SHA-256 of %d MiB from the page cache, best of %d\n", s / 1048576, r
  printf "  HashFile (wine64)          %8.3f s  %8.1f MiB/s\n", l, s / 1048576 / l
  printf "  bare BCrypt loop (wine64)  %8.3f s  %8.1f MiB/s\n", b, s / 1048576 / b
  printf "  sha256sum (native)         %8.3f s  %8.1f MiB/s\n", n, s / 1048576 / n
  printf "  ratio HashFile/bare (throughput) %.2f\n", b / l
  printf "  ratio HashFile/sha256sum (throughput) %.2f\n", n / l
}'
