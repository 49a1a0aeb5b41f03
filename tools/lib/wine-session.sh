#!/usr/bin/env bash
# wine-session.sh PREFIX COMMAND...
# Runs COMMAND with a ready Wine prefix and a persistent wineserver, inside the X display that the
# caller (xvfb-run) provides. The persistent server makes each Windows program start in a tenth of
# a second instead of three; the prefix is created once and reused.
set -euo pipefail
prefix=$1
shift

export WINEPREFIX=$prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LC_ALL=C.UTF-8
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver64

mkdir -p "$WINEPREFIX"
"$wineserver" -k 2>/dev/null || true
"$wineserver" -p
trap '"$wineserver" -k 2>/dev/null || true' EXIT

if [[ ! -f "$WINEPREFIX/.vex-ready" ]]; then
  echo "wine: preparing the prefix $WINEPREFIX"
  "$wine" wineboot -i >/dev/null 2>&1
  # Without a window manager every GUI program would linger two seconds at exit.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
  touch "$WINEPREFIX/.vex-ready"
fi
# The first Wine program of a session starts the prefix's background services, which inherit its
# standard output. Start them here, on /dev/null: otherwise they would hold the output pipe of the
# first test program open and its reader (ctest) would wait for them forever.
"$wine" wineboot </dev/null >/dev/null 2>&1

"$@"
