#!/usr/bin/env bash
# The launcher's HTTP downloader against curl: one 256 MiB file from nginx on loopback (port 80,
# in a private network namespace), downloaded by the downloader (x86_64 build under wine64) and
# by curl in the same run, best of RUNS each, alternating. Prints both throughputs and the
# ratio downloader/curl (target: at least 0.9). Run as root.
#   bench/http_bench.sh           RUNS=N MIB=N (defaults 3 runs, 256 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
runs=${RUNS:-3}
mib=${MIB:-256}
address=127.0.0.2
build=$root/build/bench-win64
work=$build/http-bench

# The bench preset is a native build; this one is the x86_64 Windows build of the same tree.
cmake -S . -B "$build" -G Ninja --toolchain cmake/toolchain-mingw-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVEX_BENCH=ON -DVEX_RUN_TESTS=OFF >/dev/null
cmake --build "$build" --target http_bench -j2 >/dev/null

rm -rf "$work"
mkdir -p "$work/site/vt" "$work/nginx"
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/site/vt/big.bin"
cat >"$work/nginx/nginx.conf" <<CONF
user $(id -un);
worker_processes 1;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 64; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  client_body_temp_path $work/nginx;
  proxy_temp_path $work/nginx;
  fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx;
  scgi_temp_path $work/nginx;
  server {
    listen $address:80;
    root $work/site;
    default_type application/octet-stream;
  }
}
CONF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx"
stop() {
  [[ -f $work/nginx/nginx.pid ]] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true
  /usr/lib/wine/wineserver64 -k 2>/dev/null || true
  rm -rf "$work/site" "$work"/*.bin
}
trap stop EXIT

export WINEPREFIX=$build/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver64 -p
[[ -f $WINEPREFIX/system.reg ]] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1

size=$(stat -c %s "$work/site/vt/big.bin")
local_file="Z:${work//\//\\}\\vexlaunch.bin"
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
