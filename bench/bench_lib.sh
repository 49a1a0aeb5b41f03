# Helpers of the benchmark scripts, sourced by them from the repository's root folder.

# build_windows_bench TARGET...: builds the targets in the bench-win64 preset (the x86_64 Windows
# build of the benchmark programs, optimised, no tests), which all the Windows benchmarks share.
build_windows_bench() {
  cmake --preset bench-win64 >/dev/null
  cmake --build --preset bench-win64 --target "$@" >/dev/null
}

# windows_path PATH: Wine's name (drive Z:) of a host path.
windows_path() { echo "Z:$1" | tr / '\\'; }

# start_wine_session: a persistent wineserver on the benchmarks' own prefix
# (build/bench-win64/wineprefix, made on first use), for Windows programs that need no display;
# stop_wine_session ends the server.
start_wine_session() {
  export WINEPREFIX=$PWD/build/bench-win64/wineprefix WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=C.UTF-8
  mkdir -p "$WINEPREFIX"
  /usr/lib/wine/wineserver64 -p
  [[ -f $WINEPREFIX/system.reg ]] || /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
  /usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1
}

stop_wine_session() { /usr/lib/wine/wineserver64 -k 2>/dev/null || true; }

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
  local state=""
  read -r -u "$download_host_output" state || true
  [[ $state == ready ]] || { echo "the download host on $1 did not start" >&2; exit 1; }
}

stop_download_host() {
  [[ -n ${download_host_pid:-} ]] || return 0
  kill "$download_host_pid" 2>/dev/null || true
  wait "$download_host_pid" 2>/dev/null || true
  download_host_pid=""
}
