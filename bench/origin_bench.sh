#!/usr/bin/env bash
# Origin offload: LAUNCHERS launchers (default 20) update a sample game from version 1 to 2 one
# after another through one caching edge (nginx proxy_cache on loopback, content an hour, roots a
# second, tools/lib/caching_edge.py) in front of the origin (nginx, tools/lib/download_host.py),
# all in a private network namespace: keyed launchers fetching objects named by their hash, then
# unkeyed ones reading the published layout. Prints, for each, the bytes the origin served and the
# bytes the launchers received (goal for objects: the origin serves each changed object once, one
# launcher's worth). Uses the x86_64 test build under wine64 (its launcher carries the build's test
# key, which signs the releases). Run as root.
#   bench/origin_bench.sh         LAUNCHERS=N (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh >/dev/null
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target vexlaunch vexlaunch-unkeyed vex_test_keys stub_game \
  window_probe desktop_keeper host_tools >/dev/null

mkdir -p build/bench-origin
VEX_DESKTOP_KEEPER="$root/build/win64/desktop_keeper.exe" tools/lib/private-network.sh \
  tools/lib/virtual-display.sh \
  tools/lib/wine-session.sh "$root/build/bench-origin/wineprefix" \
  python3 bench/origin_offload.py "$root/build/win64" "$root/build/bench-origin/work" \
  "${LAUNCHERS:-20}"
