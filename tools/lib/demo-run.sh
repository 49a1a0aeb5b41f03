#!/usr/bin/env bash
# demo-run.sh BUILD DEMO: one launcher run inside a prepared Wine session (see tools/demo.sh).
set -euo pipefail
build=$1 demo=$2
wine=/usr/lib/wine/wine64

rm -rf "$demo"
mkdir -p "$demo/game"
cp "$build/vexlaunch.exe" "$build/launcher.gli" "$build/lcmsg.gli" "$demo/game/"

echo "demo: starting vexlaunch.exe in $demo/game"
(cd "$demo/game" && exec "$wine" vexlaunch.exe "demo-ticket=0123456789") &
launcher=$!

window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Vantorel$' | head -n 1) || {
  echo "demo: the launcher window did not appear"
  exit 1
}
sleep 1
/usr/bin/convert x:root -crop 1024x768+0+0 "$demo/screenshot.png" 2>/dev/null ||
  import -window root "$demo/screenshot.png"
echo "demo: screenshot in $demo/screenshot.png"

# Esc closes the launcher as a player would.
xdotool key --window "$window" Escape
status=0
wait "$launcher" || status=$?
echo "demo: launcher exit code $status"
echo "demo: C_Param = $("$wine" reg query 'HKLM\Software\Ostrelle\Vantorel' /v C_Param /reg:32 2>/dev/null |
  tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')"
echo "demo: launcher.log: $(wc -c <"$demo/game/launcher.log") bytes"
