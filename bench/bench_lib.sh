# Helpers of the benchmark scripts, sourced by them from the repository's root folder.

# The Wine environment of the project: VEX_WINE (the loader the Windows benchmarks run with) and
# the session functions below.
source tools/lib/wine-env.sh

# build_windows_bench TARGET...: builds the targets in the bench-win64 preset (the x86_64 Windows
# build of the benchmark programs, optimised, no tests), which all the Windows benchmarks share.
# Its launcher is keyed, as every build that makes one is, with a throwaway key pair of its own
# in $bench_keys (publisher.pem signs the benchmarks' releases).
bench_keys=$PWD/build/bench-win64/bench-keys
build_windows_bench() {
  tools/lib/throwaway-keys.sh "$bench_keys"
  cmake --preset bench-win64 -DVEX_PUBLISHER_KEYS="$bench_keys/publisher_keys.txt" >/dev/null
  cmake --build --preset bench-win64 --target "$@" >/dev/null
}

# build_native_bench TARGET...: builds the targets in the bench preset (the host's optimised build,
# no tests): the native benchmark programs and the vexrez that makes the benchmarks' archives.
build_native_bench() {
  cmake --preset bench >/dev/null
  cmake --build --preset bench --target "$@" >/dev/null
}

# best_of_five COMMAND...: the best wall-clock time of five runs of COMMAND (its output
# discarded), in seconds. Whole-process times, so for native commands: a Windows program's would
# include Wine's start-up.
best_of_five() {
  local best="" start took
  for _ in 1 2 3 4 5; do
    start=$(date +%s%N)
    "$@" >/dev/null
    took=$(($(date +%s%N) - start))
    if [[ -z $best || $took -lt $best ]]; then best=$took; fi
  done
  awk -v ns="$best" 'BEGIN { printf "%.4f", ns / 1e9 }'
}

# windows_path PATH: Wine's name (drive Z:) of a host path.
windows_path() { echo "Z:$1" | tr / '\\'; }

# start_wine_session: a persistent wineserver on the benchmarks' own prefix
# (build/bench-win64/wineprefix, made on first use), for Windows programs that need no display;
# stop_wine_session ends the server.
start_wine_session() { vex_wine_start_session "$PWD/build/bench-win64/wineprefix"; }

stop_wine_session() { vex_wine_stop_session; }

# make_tree ROOT FILES MIB [--compressible]: a game-like tree of files (bench/make_tree.py).
make_tree() { python3 bench/make_tree.py "$@"; }

# start_download_host ADDRESS ROOT WORK: nginx serving ROOT on ADDRESS:80, through the download
# host of the tests and the demo (tools/lib/download_host.py; WORK holds nginx's own files and is
# emptied first). Returns once nginx listens; stop_download_host ends it.
start_download_host() {
  start_host_program tools/lib/download_host.py "$@" --no-log
}

# start_logged_download_host ADDRESS ROOT WORK: the same host with its logs: WORK/transfers.log
# holds one line per answer (request, status, Range, If-Range, body bytes sent). Stopped by
# stop_download_host.
start_logged_download_host() {
  start_host_program tools/lib/download_host.py "$@"
}

start_host_program() {
  local program=$1
  shift
  exec {download_host_output}< <(exec python3 "$program" "$@")
  download_host_pid=$!
  wait_for_ready "$download_host_output" || { echo "the download host on $1 did not start" >&2; exit 1; }
}

# wait_for_ready FD: true once the program writing to FD printed "ready".
wait_for_ready() {
  local state=""
  read -r -u "$1" state || true
  [[ $state == ready ]]
}

stop_download_host() {
  [[ -n ${download_host_pid:-} ]] || return 0
  kill "$download_host_pid" 2>/dev/null || true
  wait "$download_host_pid" 2>/dev/null || true
  download_host_pid=""
}

# start_latency_proxy LISTEN UPSTREAM RTT_MS STATS: bench/latency_proxy.py on LISTEN:80 in front
# of UPSTREAM:80, a round trip of RTT_MS; returns once it listens. stop_latency_proxy ends it,
# which writes its counts to the file STATS ("connections N", "bytes_up N", "bytes_down N").
start_latency_proxy() {
  exec {latency_proxy_output}< <(exec python3 bench/latency_proxy.py "$1" "$2" --rtt-ms "$3" \
    --stats "$4")
  latency_proxy_pid=$!
  wait_for_ready "$latency_proxy_output" ||
    { echo "the latency proxy on $1 did not start" >&2; exit 1; }
}

stop_latency_proxy() {
  [[ -n ${latency_proxy_pid:-} ]] || return 0
  kill "$latency_proxy_pid" 2>/dev/null || true
  wait "$latency_proxy_pid" 2>/dev/null || true
  exec {latency_proxy_output}<&-
  latency_proxy_pid=""
}

# make_cabinets FROM SITE PATH...: each file FROM/PATH as a cabinet of its own, SITE/PATH.cab,
# made with gcab (MSZIP) as the publisher makes an update's cabinets.
make_cabinets() {
  local from=$1 site=$2 path
  shift 2
  for path in "$@"; do
    mkdir -p "$site/$(dirname "$path")"
    (cd "$from/$(dirname "$path")" && gcab -c -z "$site/$path.cab" "$(basename "$path")" >/dev/null)
  done
}

# run_update_bench FOLDER PROGRAM ARGS...: one update by the update bench program PROGRAM (a
# path; the x86_64 build, in the Wine session) with ARGS, run from FOLDER (where its
# launcher.log goes). Its "name value" lines fill the caller's associative array got ("final"
# keeps both numbers of the last post: "4 0" on success). The environment's VEX_BENCH_* settings
# pass on to it.
run_update_bench() {
  local folder=$1 key value rest
  shift
  got=()
  # The shell becomes wine64, which becomes the program: its process id is the program's, whose
  # I/O counters the program reads.
  while read -r key value rest; do
    got[$key]=$value
    if [[ $key == final ]]; then got[final]="$value $rest"; fi
  done < <(cd "$folder" && sh -c 'export VEX_BENCH_UNIX_PID=$$; exec "$@"' sh \
    "$VEX_WINE" "$@" | tr -d '\r')
}
