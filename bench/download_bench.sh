#!/usr/bin/env bash
# The update's downloads over a far-away host: an update that fetches FILES changed plain files
# (default 2,000 of 4 to 64 KiB, one cabinet each) through bench/latency_proxy.py at each round
# trip of RTTS, by the launcher, by curl and by the launcher's old downloader. Prints the
# download times, the ratios and the connections each opened. Run as root; it enters a private
# network namespace of its own.
#   bench/download_bench.sh       FILES=N (default 2000), RTTS="0 20 50" (milliseconds),
#                                 RUNS=N (default 1, best run shown)
#
# The game: a gvi.dat whose FILES section lists the program and the FILES files; the published
# one gives every file a higher stamp, so the update fetches them all (bench/make_file_update.py:
# random sizes and bytes from a fixed seed), each as "<name>.cab" made with gcab, from nginx on
# loopback (port 80) behind the proxy. Making all this is not timed.
#
# At each round trip, each client through a proxy of its own (which counts its connections):
#   launcher  update_bench.exe (x86_64 build under wine64): the real StartUpdateGame, its
#             default 4 transfers on kept connections; the time of its downloads phase (download
#             total post to "updating"), the cabinets written to its temporary folder
#   curl      one curl process, --parallel --parallel-max 4 (HTTP/1.1, kept connections), the
#             same cabinets from a -K list to files on the same disk; the process's whole time
#   old       update_bench.exe with VEX_BENCH_TRANSFERS=1 VEX_BENCH_ONE_CONNECTION_PER_FILE=1:
#             one file at a time, a new connection for each (the launcher's old downloader)
# Ratios as throughput: launcher/curl is curl's time over the launcher's (goal at 50 ms: at least
# 0.8), launcher/old the old time over the launcher's (goal at 50 ms: at least 5).
# Every run is checked: the update's last post is success (4 0), it recorded the new gvi.dat and
# every new file lies in the game folder as published; curl's cabinets equal the published ones.
# Before the round trips, curl and the launcher also fetch once straight from nginx: beside the
# 0 ms figures that shows what the proxy itself costs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
files=${FILES:-2000}
rtts=${RTTS:-"0 20 50"}
runs=${RUNS:-1}
proxy=127.0.0.252
host=127.0.0.253
build=$root/build/bench-win64
work=$build/download-bench

build_windows_bench update_bench

rm -rf "$work"
mkdir -p "$work"
python3 bench/make_file_update.py "$work" "$files"
mapfile -t changed <"$work/changed.txt"
make_cabinets "$work/new" "$work/site/vt/vantorel_patch" "${changed[@]}"
pristine=$work/pristine
mkdir -p "$pristine"
cp "$work/installed.dat" "$pristine/gvi.dat"
head -c 300000 /dev/urandom >"$pristine/Vantorel.exe"
mib=$(du -sb "$work/site" | awk '{ printf "%.1f", $1 / 1048576 }')
# curl's list: each cabinet's address and the file it goes to.
for path in "${changed[@]}"; do
  printf 'url = "http://%s/vt/vantorel_patch/%s.cab"\noutput = "%s/curl/%s.cab"\n' \
    "$proxy" "$path" "$work" "$path"
done >"$work/curl.list"
sed "s|http://$proxy/|http://$host/|" "$work/curl.list" >"$work/curl-direct.list"

start_download_host "$host" "$work/site" "$work/nginx"
stop() {
  stop_latency_proxy
  stop_download_host
  stop_wine_session
  rm -rf "$work"
}
trap stop EXIT
start_wine_session

game=$work/game
temp=$work/temp/abcdefgh
declare -A got
seconds_since() { awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN { printf "%.6f", ns / 1e9 }'; }

# launcher_run HOST: the update by update_bench.exe from HOST (the VEX_BENCH_* settings of the
# environment pass on to it); its download time in seconds.
launcher_run() {
  local address=$1 who="update_bench (${VEX_BENCH_TRANSFERS:-4} transfers)"
  rm -rf "$game" "$work/temp"
  cp -a "$pristine" "$game"
  mkdir -p "$temp"
  cp "$work/latest.dat" "$temp/gvi.dat"
  sync
  run_update_bench "$work" "$build/update_bench.exe" "$(windows_path "$game")" \
    "$(windows_path "$temp")" "$address" vt vantorel
  if [[ ${got[final]:-} != "4 0" ]]; then
    echo "$who: the update ended with ${got[final]:-nothing}"
    [[ -f $work/launcher.log ]] && tr -d '\r' <"$work/launcher.log" | grep -F '[ERROR]' >&2
    exit 1
  fi
  [[ ${got[files]} == "$files" ]] || { echo "$who: ${got[files]} files fetched"; exit 1; }
  cmp -s "$game/gvi.dat" "$work/latest.dat" || { echo "$who: gvi.dat not recorded"; exit 1; }
  diff -r "$work/new/data" "$game/data" >/dev/null ||
    { echo "$who: the game's files differ from the published ones"; exit 1; }
  seconds=${got[download]}
}

# curl_run LIST: curl fetching the cabinets of LIST; its time in seconds.
curl_run() {
  rm -rf "$work/curl"
  sync
  local start
  start=$(date +%s%N)
  curl -s -S --no-progress-meter --fail --create-dirs --parallel --parallel-max 4 -K "$1"
  seconds=$(seconds_since "$start")
  diff -r "$work/site/vt/vantorel_patch" "$work/curl" >/dev/null ||
    { echo "curl: the cabinets differ from the published ones"; exit 1; }
}

# through_proxy RTT CLIENT ARGS...: CLIENT through a proxy of RTT milliseconds; its time in
# seconds, the connections the proxy counted in connections.
through_proxy() {
  local rtt=$1
  shift
  rm -f "$work/proxy.stats"
  start_latency_proxy "$proxy" "$host" "$rtt" "$work/proxy.stats"
  "$@"
  stop_latency_proxy
  connections=$(awk '$1 == "connections" { print $2 }' "$work/proxy.stats")
}

# keep_best NAME: the run just made becomes NAME (NAME_connections) when it is the fastest yet.
keep_best() {
  local -n time=$1 count=$1_connections
  if [[ -z $time ]] || awk -v a="$seconds" -v b="$time" 'BEGIN { exit !(a < b) }'; then
    time=$seconds count=$connections
  fi
}

curl_run "$work/curl-direct.list"
direct_curl=$seconds
launcher_run "$host"
direct_launcher=$seconds

results=()
for rtt in $rtts; do
  launcher="" curl="" old="" launcher_connections="" curl_connections="" old_connections=""
  for ((run = 1; run <= runs; run++)); do
    through_proxy "$rtt" launcher_run "$proxy"
    keep_best launcher
    through_proxy "$rtt" curl_run "$work/curl.list"
    keep_best curl
    VEX_BENCH_TRANSFERS=1 VEX_BENCH_ONE_CONNECTION_PER_FILE=1 \
      through_proxy "$rtt" launcher_run "$proxy"
    keep_best old
  done
  results+=("$rtt $launcher $launcher_connections $curl $curl_connections $old $old_connections")
done

printf '%s\n' "${results[@]}" | awk -v files="$files" -v mib="$mib" -v runs="$runs" \
  -v direct_curl="$direct_curl" -v direct_launcher="$direct_launcher" '
BEGIN {
  printf "update of %d plain files, 4 to 64 KiB (%.1f MiB of cabinets), from nginx on loopback", \
    files, mib
  printf " through the latency proxy; best of %d, times of the downloads\n", runs
  printf "  launcher: 4 transfers, kept connections; curl: --parallel-max 4, HTTP/1.1;"
  printf " old: 1 transfer, a connection per file\n"
  printf "  %6s  %18s  %18s  %18s  %13s  %13s\n", "RTT", "launcher", "curl", "old",
    "launcher/curl", "launcher/old"
}
{
  goal_curl = $1 == 50 ? " (>= 0.8)" : ""
  goal_old = $1 == 50 ? " (>= 5)" : ""
  printf "  %3d ms  %8.3f s %4d conn  %8.3f s %4d conn  %8.3f s %4d conn  %5.2f%-8s  %5.1f%-8s\n",
    $1, $2, $3, $4, $5, $6, $7, $4 / $2, goal_curl, $6 / $2, goal_old
}
END {
  printf "  no proxy: launcher %.3f s, curl %.3f s\n", direct_launcher, direct_curl
}'
