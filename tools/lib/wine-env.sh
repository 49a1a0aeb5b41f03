# The Wine environment that every Windows program of this project runs in, sourced by the
# scripts that start them: cmake/wine-run.sh.in (ctest's emulator; /bin/sh, so no bash here),
# tools/lib/wine-session.sh and bench/bench_lib.sh. Python callers read VEX_WINE from the
# environment a session exported.
#
#   vex_wine_env PREFIX        exports the quiet environment of the prefix PREFIX
#   vex_wine_start_session PREFIX [--display-tweaks]
#                              a persistent wineserver for PREFIX, the prefix made ready the
#                              first time, its background services started; exports
#                              VEX_WINE_SESSION_PREFIX=PREFIX, the prefix that ctest's emulator
#                              then runs the test programs in
#   vex_wine_stop_session      ends the server that vex_wine_start_session started

# The 64-bit loader and server by their own paths: the wine64 on PATH is a wrapper that may pick
# another loader, and the server must be the one that loader talks to. Inherited when a caller
# chose them already (an enclosing session, or a test's stand-ins).
VEX_WINE=${VEX_WINE:-/usr/lib/wine/wine64}
VEX_WINESERVER=${VEX_WINESERVER:-/usr/lib/wine/wineserver64}
export VEX_WINE VEX_WINESERVER

vex_wine_env() {
  WINEPREFIX=$1
  # Wine's own fixme and err lines would bury what the programs print.
  WINEDEBUG=-all
  # No .NET or Gecko: their install dialogs would stop a fresh prefix's first program.
  WINEDLLOVERRIDES="mscoree,mshtml="
  # The A functions answer in the code page that the locale implies: 932 for Japanese texts,
  # 1252 otherwise. Always set it, never inherit it by accident.
  LC_ALL=${VEX_WINE_LOCALE:-C.UTF-8}
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES LC_ALL
}

# A persistent server makes each Windows program start in a tenth of a second instead of three.
# Started without DISPLAY it serves programs without windows only: a GUI program of that prefix
# would hang, so a session for GUI programs starts inside the X display (xvfb-run) already.
# --display-tweaks prepares the prefix for such programs; a prefix keeps the settings it was
# prepared with (the .vex-ready marker), so use one prefix for each kind of session.
vex_wine_start_session() {
  vex_wine_env "$1"
  vex_wine_session_prefix=$1
  # The build's emulator names the build's own prefix; a session of another prefix (a shard of
  # tools/lib/win64-shards.sh has a copy of its own) must have the tests run in that one, where
  # its server, display and desktop are.
  VEX_WINE_SESSION_PREFIX=$1
  export VEX_WINE_SESSION_PREFIX
  mkdir -p "$WINEPREFIX"
  # A server left over by an interrupted session would be the one the new programs meet.
  "$VEX_WINESERVER" -k 2>/dev/null || true
  "$VEX_WINESERVER" -p
  if [ ! -f "$WINEPREFIX/.vex-ready" ]; then
    echo "wine: preparing the prefix $WINEPREFIX"
    "$VEX_WINE" wineboot -i >/dev/null 2>&1
    if [ "${2:-}" = --display-tweaks ]; then
      # Without a window manager every GUI program would linger two seconds at exit.
      "$VEX_WINE" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    fi
    touch "$WINEPREFIX/.vex-ready"
  fi
  # The first Wine program of a session starts the prefix's background services, which inherit
  # its standard output. Start them here, on /dev/null: otherwise they would hold the output pipe
  # of the first real program open and its reader (ctest, a bench's read) would wait forever.
  "$VEX_WINE" wineboot </dev/null >/dev/null 2>&1
}

# Safe to call when no session was started (an exit trap set before the start): it then ends
# nothing, rather than whatever server WINEPREFIX happens to name.
vex_wine_stop_session() {
  [ -n "${vex_wine_session_prefix:-}" ] || return 0
  WINEPREFIX=$vex_wine_session_prefix "$VEX_WINESERVER" -k 2>/dev/null || true
  vex_wine_session_prefix=
  unset VEX_WINE_SESSION_PREFIX
}
