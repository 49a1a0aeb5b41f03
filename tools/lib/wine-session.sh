#!/usr/bin/env bash
# wine-session.sh PREFIX COMMAND...
# Runs COMMAND with a ready Wine prefix and a persistent wineserver, inside the X display that the
# caller (xvfb-run) provides. The persistent server makes each Windows program start in a tenth of
# a second instead of three; the prefix is created once and reused.
set -euo pipefail
prefix=$1
shift
source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"

trap vex_wine_stop_session EXIT
vex_wine_start_session "$prefix" --display-tweaks

"$@"
