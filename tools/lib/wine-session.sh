#!/usr/bin/env bash
# wine-session.sh PREFIX COMMAND...
# Runs COMMAND with a ready Wine prefix and a persistent wineserver, inside the X display that the
# caller (xvfb-run) provides, and, when VEX_DESKTOP_KEEPER names it, the build's desktop keeper. The persistent server makes each Windows program start in a tenth of
# a second instead of three; the prefix is created once and reused.
set -euo pipefail
prefix=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

trap vex_wine_stop_session EXIT
vex_wine_start_session "$prefix" --display-tweaks

# VEX_DESKTOP_KEEPER names a program of the build that holds the desktop for the whole session
# (tests/support/desktop_keeper.cpp says why); the session's end stops it with the server.
if [[ -n ${VEX_DESKTOP_KEEPER:-} && -f $VEX_DESKTOP_KEEPER ]]; then
  "$VEX_WINE" "$VEX_DESKTOP_KEEPER" </dev/null >/dev/null 2>&1 &
fi

"$@"
