#!/usr/bin/env bash
# Runs the launcher's main job the way players meet it: the x86_64 Windows build under wine64,
# started from a game folder that holds only the launcher, against a download host on loopback
# (nginx on 127.0.0.2:80, inside a private network namespace) where tools/publish_game.py has
# published a sample game, signed with the build's test publisher key (build/win64/test-keys,
# made by the build; its vexlaunch.exe carries the public half). The launcher checks the signed
# manifests, installs the game and starts it; then version 2 is published and the launcher,
# started again, updates the game file by file and starts it.
# Screenshots of each stage are left in build/demo/. The window is shown on the display when
# there is one ($DISPLAY), in a virtual display otherwise. Run as root on Debian 12 (it installs
# what it needs).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target vexlaunch vex_test_keys stub_game window_probe desktop_keeper host_tools

display=(xvfb-run -a -s "-screen 0 1024x768x24")
if [[ -n ${DISPLAY:-} ]] && xdotool getdisplaygeometry >/dev/null 2>&1; then
  display=()
fi

mkdir -p build/demo
VEX_DESKTOP_KEEPER="$root/build/win64/desktop_keeper.exe" tools/lib/private-network.sh \
  "${display[@]}" \
  tools/lib/wine-session.sh "$root/build/demo/wineprefix" \
  python3 tools/lib/demo_run.py "$root/build/win64" "$root/build/demo"
