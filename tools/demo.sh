#!/usr/bin/env bash
# Runs the launcher's main job the way a player starts it: the x86_64 Windows build under wine64
# in a virtual display, from a game folder of its own, with a launch parameter string, against a
# download host published on loopback (127.0.0.2:80, inside a private network namespace) that
# says the game is current. The launcher checks itself and the game, shows its ready picture and
# starts the game (a stand-in that records its command line). Leaves screenshots in build/demo/.
# Run as root on Debian 12 (it installs what it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target vexlaunch stub_game

tools/lib/private-network.sh \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  tools/lib/wine-session.sh "$root/build/win64/wineprefix" \
  tools/lib/demo-run.sh "$root/build/win64" "$root/build/demo"
