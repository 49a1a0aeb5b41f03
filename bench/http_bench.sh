#!/usr/bin/env bash
# The launcher's HTTP downloader against a bare WinINet loop under the same wine64 and against
# curl: one file (default 1 GiB) from nginx on loopback (port 80, in a private network
# namespace), best of RUNS each, alternating. Run as root.
#   bench/http_bench.sh           RUNS=N MIB=N (defaults 3 runs, 1024 MiB)
#
# The programs (http_bench.exe, x86_64 build under wine64), each writing the file to disk:
#   downloader        HttpDownloader::DownloadFile as a task runs it, asking the player's pace
#                     (no limit) before each read: after each InternetQueryDataAvailable a read
#                     of what has arrived, growing up to 1 MiB while bytes come faster than they
#                     are read (src/core/pace/read_sizer.h), the status asked once, a progress
#                     post every 122,940 bytes or half second
#   no progress       the downloader without its progress posts
#   bare loop         the same request, then InternetReadFile and WriteFile of 1 MiB, 64 KiB
#                     and 8,196 bytes at a time
#   bare, queried     the 8,196-byte loop with the downloader's per-piece calls (the read held
#                     to what InternetQueryDataAvailable reports, the status after), no posts
# and curl (native). Prints each throughput, the ratio downloader/bare loop at 64 KiB (goal: at
# least 0.9), at 1 MiB and downloader/curl, and what the parts cost: small reads (bare 8,196
# against 64 KiB), the per-piece calls (queried against bare at 8,196), the progress posts
# (downloader against the one without them) and what is left against the 1 MiB loop.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
runs=${RUNS:-3}
mib=${MIB:-1024}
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
local_file=$(windows_path "$work/got.bin")
# The variants: a name, then http_bench's arguments before HOST (none for the downloader).
variants=("downloader" "quiet --no-progress" "bare_1m --bare 1048576" "bare_64k --bare 65536" "bare_8196 --bare 8196"
  "queried_8196 --bare-queried 8196")
declare -A best
keep_best() {
  best[$1]=$(awk -v a="${best[$1]:-}" -v b="$2" 'BEGIN { print (a == "" || b < a) ? b : a }')
}
for ((run = 1; run <= runs; run++)); do
  for variant in "${variants[@]}"; do
    read -r name options <<<"$variant"
    # shellcheck disable=SC2086
    read -r result bytes seconds < <("$VEX_WINE" "$build/http_bench.exe" $options \
      "$address" vt/big.bin "$local_file" | tr -d '\r')
    [[ $result == 0 && $bytes == "$size" ]] || { echo "$name failed: $result $bytes"; exit 1; }
    cmp -s "$work/site/vt/big.bin" "$work/got.bin" || { echo "$name: bytes differ"; exit 1; }
    rm -f "$work/got.bin"
    keep_best "$name" "$seconds"
  done
  seconds=$(curl -s -o "$work/got.bin" -w '%{time_total}' "http://$address/vt/big.bin")
  cmp -s "$work/site/vt/big.bin" "$work/got.bin" || { echo "curl: bytes differ"; exit 1; }
  rm -f "$work/got.bin"
  keep_best curl "$seconds"
done

awk -v s="$size" -v r="$runs" -v v="${best[downloader]}" -v m="${best[bare_1m]}" \
  -v k="${best[bare_64k]}" -v p="${best[bare_8196]}" -v q="${best[queried_8196]}" \
  -v c="${best[curl]}" -v n="${best[quiet]}" '
function line(label, seconds) {
  printf "  %-44s %8.3f s  %8.1f MiB/s\n", label, seconds, s / 1048576 / seconds
}
BEGIN {
  printf "%d MiB, best of %d, nginx on loopback\n", s / 1048576, r
  line("downloader (wine64)", v)
  line("downloader without progress posts", n)
  line("bare WinINet loop, 1 MiB reads", m)
  line("bare WinINet loop, 64 KiB reads", k)
  line("bare WinINet loop, 8,196-byte reads", p)
  line("bare loop, 8,196 bytes + per-piece calls", q)
  line("curl", c)
  printf "  ratio downloader/bare loop at 64 KiB (throughput) %.2f (goal >= 0.9)\n", k / v
  printf "  ratio downloader/bare loop at 1 MiB (throughput) %.2f\n", m / v
  printf "  ratio downloader/curl (throughput) %.2f\n", c / v
  printf "  what the parts cost:\n"
  printf "    reads of 8,196 bytes against 64 KiB (bare loops)       %+.3f s\n", p - k
  printf "    the per-piece calls (queried - bare 8,196)             %+.3f s\n", q - p
  printf "    the progress posts (downloader - no progress)          %+.3f s\n", v - n
  printf "    the downloader against the 1 MiB loop                  %+.3f s\n", v - m
}'
