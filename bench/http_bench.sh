#!/usr/bin/env bash
# The launcher's HTTP downloader against curl: one 256 MiB file from nginx on loopback (port 80,
# in a private network namespace), downloaded by the downloader (x86_64 build under wine64) and
# by curl in the same run, best of RUNS each, alternating. Prints both throughputs and the
# ratio downloader/curl (target: at least 0.9). Run as root.
#   bench/http_bench.sh           RUNS=N MIB=N (defaults 3 runs, 256 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
runs=${RUNS:-3}
mib=${MIB:-256}
address=127.0.0.2
build=$root/build/bench-win64
work=$build/http-bench

build_windows_bench http_bench

rm -rf "$work"
mkdir -p "$work/site/vt"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/site/vt/big.bin"
start_download_host "$address" "$work/site" "$work/nginx"
stop() {
  stop_download_host
  stop_wine_session
  rm -rf "$work/site" "$work"/*.bin
}
trap stop EXIT

start_wine_session

size=$(stat -c %s "$work/site/vt/big.bin")
local_file=$(windows_path "$work/vexlaunch.bin")
best_vex="" best_curl=""
for ((run = 1; run <= runs; run++)); do
  read -r result advanced seconds < <(/usr/lib/wine/wine64 "$build/http_bench.exe" \
    "$address" vt/big.bin "$local_file" | tr -d '\r')
  [[ $result == 0 && $advanced == "$size" ]] || { echo "downloader failed: $result $advanced"; exit 1; }
  cmp -s "$work/site/vt/big.bin" "$work/vexlaunch.bin" || { echo "downloader: bytes differ"; exit 1; }
  curl_seconds=$(curl -s -o "$work/curl.bin" -w '%{time_total}' "http://$address/vt/big.bin")
  cmp -s "$work/site/vt/big.bin" "$work/curl.bin" || { echo "curl: bytes differ"; exit 1; }
  best_vex=$(awk -v a="$best_vex" -v b="$seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
  best_curl=$(awk -v a="$best_curl" -v b="$curl_seconds" 'BEGIN { print (a == "" || b < a) ? b : a }')
done

awk -v s="$size" -v v="$best_vex" -v c="$best_curl" -v r="$runs" 'BEGIN {
  printf "%d MiB, best of %d, nginx on loopback\n", s / 1048576, r
  printf "  downloader (wine64)  %8.3f s  %8.1f MiB/s\n", v, s / 1048576 / v
  printf "  curl                 %8.3f s  %8.1f MiB/s\n", c, s / 1048576 / c
  printf "  ratio downloader/curl (throughput) %.2f\n", c / v
}'
