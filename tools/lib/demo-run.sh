#!/usr/bin/env bash
# demo-run.sh BUILD DEMO: one launcher run inside a prepared Wine session (see tools/demo.sh).
set -euo pipefail
build=$1 demo=$2
wine=/usr/lib/wine/wine64
host=127.0.0.2

rm -rf "$demo"
mkdir -p "$demo/game" "$demo/host/vantorel/patch/vt_patch"

# The download host: the launcher's configuration as published, and the current version
# information of a (tiny) game.
config=$'[LAUNCHER]\r\nVERSION = 201\r\nTITLE = "Vantorel"\r\nCDN_GAME_NAME = "vt"\r\n'
config+=$'CDN1 = "'$host$'"\r\nPATH1 = "vantorel/patch"\r\nLOBBY_SERVER_DOMAIN = "lobby.example.invalid"\r\n'
printf '%s' "$config" >"$demo/host/vantorel/patch/launcher.gli"
printf '[GAME_VERSION]\nCOUNT=1\nCURR=1050\n[GAME_INFO]\nCOUNT=2\nEXECUTABLE=Vantorel.exe\nFORCESETTING=1\n[FILES]\nCOUNT=1\nf=.\\Vantorel.exe.cab|1\n' \
  >"$demo/host/vantorel/patch/vt_patch/gvi.dat"

# The player's game folder: the launcher's three files and the installed game.
cp "$build/vexlaunch.exe" "$build/lcmsg.gli" "$demo/game/"
printf '%s' "$config" >"$demo/game/launcher.gli"
cp "$demo/host/vantorel/patch/vt_patch/gvi.dat" "$demo/game/gvi.dat"
cp "$build/stub_game.exe" "$demo/game/Vantorel.exe"

python3 -m http.server --bind "$host" --directory "$demo/host" 80 >"$demo/host.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do curl -s -o /dev/null "http://$host/vantorel/patch/launcher.gli" && break; sleep 0.1; done

echo "demo: starting vexlaunch.exe in $demo/game against http://$host/vantorel/patch"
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

status=0
timeout 60 tail --pid="$launcher" -f /dev/null || { echo "demo: the launcher did not end"; status=1; }
wait "$launcher" || true
echo "demo: the game was started with: $(cat "$demo/game/command_line.txt" 2>/dev/null || echo '(not started)')"
echo "demo: C_Param = $("$wine" reg query 'HKLM\Software\Ostrelle\Vantorel' /v C_Param /reg:32 2>/dev/null |
  tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')"
echo "demo: launcher.log:"
sed 's/^/  /' "$demo/game/launcher.log"
exit $status
