#!/usr/bin/env bash
# A whole file-by-file update, timed and split into its phases, against well-known tools doing
# the same work. Run as root; it enters a private network namespace of its own.
#   bench/update_bench.sh         RUNS=N (default 3, best run shown)
#
# The game: 20,000 small files (0.5 to 12 KiB, text and packed data, some in a subfolder) in 40
# rez archives of 500 files each, made by vexrez (the update's own rez code) as the update packs
# them, plus two plain files. The published version changes 10 files, one in each of 10
# archives: new stamps in gvi.dat, and for each a cabinet of its own made with gcab and served
# by nginx on loopback (port 80). Making all this is not timed.
#
# Measured: update_bench.exe (x86_64 build under wine64) loads both documents (shown apart: that
# is the version check's work), then runs the real StartUpdateGame: real WinINet, SetupAPI and
# rez packing. Its message-only window stamps every WM_LAUNCHER_NOTIFY post on arrival
# (QueryPerformanceCounter); the update posts at each phase boundary, so the stamps split the run:
#   planning      thread start to "connecting" (9, MSG_8): marking both documents and
#                 CompareFileLists over every section
#   downloads     download total (1, n) to "updating" (9, MSG_15)
#   unpack, pack  each "Unpacking"/"Packing" text (11) to the post after it: rez X, rez C
#   cabinets ...  the rest of "updating" to (13, 0): cabinet extraction and deleting (and, keyed,
#                 the check of the files written)
#   the rest      connecting, counting the files to fetch, recording gvi.dat
# A stamp is taken when the main thread, which does nothing but wait for posts, handles the post:
# a few microseconds after it was sent. Texts are read on arrival from the update's one buffer,
# so a post handled just after the next text was written reads that text as well; of the posts
# that read the same text only the last counts as the announcement.
#
# Baseline, in the same run and on the same disk, with the same 10 archives as tar files: curl
# fetches the 10 cabinets over HTTP/1.0 (one process), then for each touched archive tar -xf,
# cabextract the new file into the tree, tar -cf and mv over the old archive. The ratio is the
# tools' time over the update's (1.00: as fast as the tools). For scale, the same rez commands
# (vexrez X and C of the touched archives) are also timed natively.
#
# Verification: the same update is run again in each round by update_bench_keyed.exe, built with
# the bench's own publisher key (made once in build/bench-win64/bench-keys), against a release
# signed with it (game.manifest: the 10 cabinets, gvi.dat and all 20,002 installed files). The
# keyed run checks each cabinet after its download, and before recording gvi.dat the 10 fetched
# members (reading only those of each rebuilt archive), then records game.manifest. Its extra
# time over the unkeyed run is the verification's cost, shown as a share of the update's time
# (goal: at most 5 %), whole and by the phases it falls in. Before its update the keyed program
# also times the start-up size check on the installed game (goal: under 0.2 s).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
runs=${RUNS:-3}
address=127.0.0.3
build=$root/build/bench-win64
work=$build/update-bench

# vexrez (native, bench preset) makes the game's archives; the update is the x86_64 Windows build.
cmake --preset bench >/dev/null
cmake --build --preset bench --target vexrez >/dev/null
vexrez=$root/build/bench/vexrez
keys=$build/bench-keys
mkdir -p "$keys"
[[ -f $keys/publisher.pem ]] || python3 tools/publisher_key.py new "$keys/publisher.pem" >/dev/null
[[ -f $keys/publisher_keys.txt ]] ||
  python3 tools/publisher_key.py public "$keys/publisher.pem" >"$keys/publisher_keys.txt"
cmake --preset bench-win64 -DVEX_PUBLISHER_KEYS="$keys/publisher_keys.txt" >/dev/null
build_windows_bench update_bench update_bench_keyed

rm -rf "$work"
mkdir -p "$work"

# source/DataNN/...: the installed files; new/...: the 10 changed ones; installed.dat and
# latest.dat: the two documents; changed.txt: the changed files' paths below the game folder.
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
random.seed(8)
archives, per_archive = 40, 500
packed = os.urandom(1 << 20)
words = [b"vantorel", b"lobby", b"0.25", b"texture", b"sound", b"=", b"\r\n", b"item", b"npc"]
text = b" ".join(random.choice(words) for _ in range(200000))
extensions = ["dat", "tga", "wav", "txt", "lua"]
sizes = [512, 1024, 2048, 3072, 4096, 6144, 8192, 12288]

def content(size):
    source = text if random.random() < 0.5 else packed
    at = random.randrange(len(source) - size)
    return source[at:at + size]

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)

changed = {(k * 4, 37 + k * 41) for k in range(10)}
installed = ["[GAME_VERSION]", "COUNT=1", "CURR=1000", "[GAME_INFO]", "COUNT=2",
             "FULLUPDATE=1", "EXECUTABLE=Vantorel.exe",
             "[FILES]", "COUNT=2", "1=.\\Vantorel.exe.cab|5|0", "2=.\\data\\config.ini.cab|5|0"]
latest = installed[:]
latest[2] = "CURR=1001"
changed_paths = []
for a in range(archives):
    name = f"Data{a:02d}"
    section_installed = [f"[REZ_{name}]", f"COUNT={per_archive + 1}", f"0={name}"]
    section_latest = section_installed[:]
    for j in range(per_archive):
        n = a * per_archive + j
        folder = f"{name}/ui" if j % 5 == 0 else name
        relative = f"{folder}/f{n:05d}.{extensions[n % len(extensions)]}"
        size = random.choice(sizes) - random.randrange(256)
        write(os.path.join(work, "source", relative), content(size))
        listed = ".\\game\\" + relative.replace("/", "\\") + ".cab"
        section_installed.append(f"{j + 1}={listed}|{100 + n}|{size}")
        stamp = 100 + n
        if (a, j) in changed:
            stamp += 1
            write(os.path.join(work, "new", "game", relative), content(size))
            changed_paths.append("game/" + relative)
        section_latest.append(f"{j + 1}={listed}|{stamp}|{size}")
    installed += section_installed
    latest += section_latest
write(os.path.join(work, "installed.dat"), ("\n".join(installed) + "\n").encode())
write(os.path.join(work, "latest.dat"), ("\n".join(latest) + "\n").encode())
write(os.path.join(work, "changed.txt"), ("\n".join(changed_paths) + "\n").encode())
PY

pristine=$work/pristine
mkdir -p "$pristine/game" "$pristine/data" "$work/tars" "$work/site/vt/vantorel_patch"
for folder in "$work"/source/Data*; do
  name=$(basename "$folder")
  "$vexrez" C "$pristine/game/$name.rez" "$folder" --under-folder-name >/dev/null
  tar -cf "$work/tars/$name.tar" -C "$work/source" "$name"
done
head -c 300000 /dev/urandom >"$pristine/Vantorel.exe"
echo "volume=3" >"$pristine/data/config.ini"
cp "$work/installed.dat" "$pristine/gvi.dat"
mapfile -t changed <"$work/changed.txt"
for path in "${changed[@]}"; do
  cabinet=$work/site/vt/vantorel_patch/$path.cab
  mkdir -p "$(dirname "$cabinet")"
  (cd "$work/new/$(dirname "$path")" && gcab -c -z "$cabinet" "$(basename "$path")" >/dev/null)
done
files=$(find "$work/source" -type f | wc -l)
mib=$(du -sb "$work/source" | awk '{ printf "%.1f", $1 / 1048576 }')

# The signed release: what the publisher's tool lists for this version.
python3 - "$work" "$pristine" <<'PY'
import hashlib, os, sys
work, pristine = sys.argv[1:3]
def entry(kind, name, path):
    with open(path, "rb") as f:
        data = f.read()
    return f"{kind} {hashlib.sha256(data).hexdigest()} {len(data)} {name}\n"
lines = ["vexlaunch manifest 1\n", "kind game\n", "sequence 2\n", "version 1001\n",
         "signed 1797465600\n", entry("download", "gvi.dat", os.path.join(work, "latest.dat"))]
site = os.path.join(work, "site", "vt", "vantorel_patch")
for root, _, names in os.walk(site):
    for name in names:
        path = os.path.join(root, name)
        lines.append(entry("download", os.path.relpath(path, site).replace("/", "\\"), path))
for root, _, names in os.walk(os.path.join(work, "source")):
    for name in names:
        relative = os.path.relpath(os.path.join(root, name), os.path.join(work, "source"))
        new = os.path.join(work, "new", "game", relative)
        path = new if os.path.exists(new) else os.path.join(root, name)
        lines.append(entry("installed", "game\\" + relative.replace("/", "\\"), path))
for name in ("Vantorel.exe", "data\\config.ini"):
    lines.append(entry("installed", name, os.path.join(pristine, *name.split("\\"))))
with open(os.path.join(work, "game.manifest.body"), "w", newline="\n") as out:
    out.write("".join(lines))
PY
signature=$(python3 tools/publisher_key.py sign "$keys/publisher.pem" "$work/game.manifest.body")
{ cat "$work/game.manifest.body"; echo "signature $signature"; } >"$work/game.manifest"
rm -rf "$work/source"

start_download_host "$address" "$work/site" "$work/nginx"
stop() {
  stop_download_host
  stop_wine_session
  rm -rf "$work"
}
trap stop EXIT

start_wine_session

game=$work/game
temp=$work/temp/abcdefgh
seconds_since() { awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN { printf "%.6f", ns / 1e9 }'; }
better() { [[ -z $2 ]] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }

# The tools' run: curl, then each touched archive unpacked, the new file put in, packed again.
tools_run() {
  local urls=() path archive start
  for path in "${changed[@]}"; do
    urls+=(-o "$work/cabs/$path.cab" "http://$address/vt/vantorel_patch/$path.cab")
  done
  start=$(date +%s%N)
  curl -s -0 --create-dirs "${urls[@]}"
  curl_time=$(seconds_since "$start")
  start=$(date +%s%N)
  for path in "${changed[@]}"; do
    archive=$(cut -d/ -f2 <<<"$path")
    mkdir -p "$work/x"
    tar -xf "$work/tars-run/$archive.tar" -C "$work/x"
    cabextract -q -d "$work/x/$(dirname "${path#game/}")" "$work/cabs/$path.cab"
    tar -cf "$work/tars-run/$archive.tar.new" -C "$work/x" "$archive"
    mv "$work/tars-run/$archive.tar.new" "$work/tars-run/$archive.tar"
    rm -rf "$work/x"
  done
  tar_time=$(seconds_since "$start")
}

# The same rez code natively: vexrez X and C of the touched archives, what the update's unpack
# and pack do under wine64. Tells the rez code's share from Wine's file layer's.
rez_run() {
  local path archive top start
  start=$(date +%s%N)
  for path in "${changed[@]}"; do
    archive=$(cut -d/ -f2 <<<"$path")
    mkdir -p "$work/x"
    "$vexrez" X "$pristine/game/$archive.rez" "$work/x" >/dev/null
    top=$(find "$work/x" -mindepth 1 -maxdepth 1 -type d)
    "$vexrez" C "$work/x.rez" "$top" --under-folder-name >/dev/null
    rm -rf "$work/x" "$work/x.rez"
  done
  rez_time=$(seconds_since "$start")
}

# update_run PROGRAM: one update from the pristine game by update_bench PROGRAM, its lines in
# got[]. The keyed program finds the signed release beside the downloaded gvi.dat.
update_run() {
  rm -rf "$game" "$work/temp"
  cp -a "$pristine" "$game"
  mkdir -p "$temp"
  cp "$work/latest.dat" "$temp/gvi.dat"
  cp "$work/game.manifest" "$temp/game.manifest"
  sync
  got=()
  while read -r key value rest; do
    got[$key]=$value
    [[ $key == final ]] && got[final]="$value $rest"
  done < <(cd "$work" && /usr/lib/wine/wine64 "$build/$1" "$(windows_path "$game")" \
    "$(windows_path "$temp")" "$address" vt vantorel | tr -d '\r')
  if [[ ${got[final]:-} != "4 0" ]]; then
    echo "$1: the update ended with ${got[final]:-nothing}"
    [[ -f $work/launcher.log ]] && tr -d '\r' <"$work/launcher.log" | grep -F '[ERROR]' >&2
    exit 1
  fi
}

declare -A best best_keyed got
best_tools="" best_curl="" best_tar="" best_rez=""
for ((run = 1; run <= runs; run++)); do
  rm -rf "$work/cabs" "$work/tars-run"
  update_run update_bench_keyed.exe
  [[ ${got[keyed]:-} == 1 ]] || { echo "update_bench_keyed: not keyed"; exit 1; }
  cmp -s "$game/game.manifest" "$work/game.manifest" ||
    { echo "update_bench_keyed: game.manifest not recorded"; exit 1; }
  if better "${got[total]}" "${best_keyed[total]:-}"; then
    best_keyed=()
    for key in "${!got[@]}"; do best_keyed[$key]=${got[$key]}; done
  fi
  update_run update_bench.exe
  [[ -z ${got[keyed]:-} ]] || { echo "update_bench: keyed"; exit 1; }
  if better "${got[total]}" "${best[total]:-}"; then
    best=()
    for key in "${!got[@]}"; do best[$key]=${got[$key]}; done
  fi

  cp -a "$work/tars" "$work/tars-run"
  sync
  tools_run
  tools=$(awk -v a="$curl_time" -v b="$tar_time" 'BEGIN { printf "%.6f", a + b }')
  if better "$tools" "$best_tools"; then
    best_tools=$tools best_curl=$curl_time best_tar=$tar_time
  fi
  sync
  rez_run
  if better "$rez_time" "$best_rez"; then best_rez=$rez_time; fi
done

# The last update's result: every changed file in its archive, the others untouched.
cmp -s "$game/gvi.dat" "$work/latest.dat" || { echo "update_bench: gvi.dat not recorded"; exit 1; }
for path in "${changed[@]}"; do
  archive=$(cut -d/ -f2 <<<"$path")
  rm -rf "$work/check" && mkdir -p "$work/check"
  "$vexrez" X "$game/game/$archive.rez" "$work/check" >/dev/null
  found=$(find "$work/check" -type f -ipath "*/${path#game/}")
  cmp -s "$found" "$work/new/$path" || { echo "update_bench: $path not updated"; exit 1; }
done
cmp -s "$game/game/Data01.rez" "$pristine/game/Data01.rez" ||
  { echo "update_bench: an untouched archive changed"; exit 1; }

awk -v files="$files" -v mib="$mib" -v runs="$runs" -v load="${best[load]}" \
  -v total="${best[total]}" -v plan="${best[plan]}" -v connect="${best[connect]}" \
  -v count="${best[count]}" -v download="${best[download]}" -v unpack="${best[unpack]}" \
  -v pack="${best[pack]}" -v extract="${best[extract]}" -v finish="${best[finish]}" \
  -v fetched="${best[files]}" -v archives="${best[unpacked]}" -v packed="${best[packed]}" \
  -v tools="$best_tools" \
  -v curl="$best_curl" -v tar="$best_tar" -v rez="$best_rez" '
function line(label, seconds) {
  printf "    %-30s %8.4f s  %5.1f %%\n", label, seconds, 100 * seconds / total
}
BEGIN {
  printf "game: %d files (%.1f MiB) in 40 rez archives; %d files changed in %d archives\n",
    files, mib, fetched, archives
  printf "UpdateGame (wine64), best of %d runs  %8.3f s\n", runs, total
  line("planning", plan)
  line(sprintf("downloads (%d cabinets)", fetched), download)
  line(sprintf("unpack (%d archives, rez X)", archives), unpack)
  line(sprintf("pack (%d archives, rez C)", packed), pack)
  line("cabinets and deletes", extract)
  line("the rest", connect + count + finish)
  printf "      (connecting %.4f s, counting %.4f s, recording gvi.dat %.4f s)\n", connect, count,
    finish
  printf "  not timed: loading both documents (done by the version check) %.3f s\n", load
  printf "curl + tar/cabextract, best of %d runs     %8.3f s\n", runs, tools
  printf "    curl, %d cabinets over HTTP/1.0  %8.4f s\n", fetched, curl
  printf "    tar -xf, cabextract, tar -cf     %8.4f s\n", tar
  printf "ratio tools/update %.2f\n", tools / total
  printf "for scale: the same rez X and C natively (vexrez) %.3f s,", rez
  printf " in the update (wine64) %.3f s\n", unpack + pack
}'

# The verification's cost: the keyed run against the unkeyed one, best of each.
awk -v runs="$runs" -v total="${best[total]}" -v keyed="${best_keyed[total]}" \
  -v download="${best[download]}" -v keyed_download="${best_keyed[download]}" \
  -v finish="${best[finish]}" -v keyed_finish="${best_keyed[finish]}" \
  -v extract="${best[extract]}" -v keyed_extract="${best_keyed[extract]}" \
  -v manifest="${best_keyed[manifest]}" -v fetched="${best[files]}" '
BEGIN {
  printf "verification (keyed launcher), best of %d runs each\n", runs
  printf "    update keyed %8.4f s, unkeyed %8.4f s\n", keyed, total
  printf "    difference   %8.4f s  %5.1f %% of the update (goal <= 5 %%)\n", keyed - total,
    100 * (keyed - total) / total
  # The cabinets are checked in the downloads phase, the written files at the end of the
  # "cabinets and deletes" phase, game.manifest is recorded in the last one.
  phases = (keyed_download - download) + (keyed_extract - extract) + (keyed_finish - finish)
  printf "    by phase     %8.4f s  %5.1f %%\n", phases, 100 * phases / total
  printf "      downloads (%d cabinets checked)             %+.4f s\n", fetched,
    keyed_download - download
  printf "      cabinets and deletes (written files checked) %+.4f s\n", keyed_extract - extract
  printf "      recording (game.manifest before gvi.dat)    %+.4f s\n", keyed_finish - finish
  printf "  not timed: accepting game.manifest (done by the version check) %.3f s\n", manifest
}'
awk -v files="$files" -v seconds="${best_keyed[startup]}" -v damaged="${best_keyed[damaged]}" '
BEGIN {
  printf "start-up size check (keyed, the installed game before the update): %d files in 40",
    files
  printf " archives and 2 plain files: %.4f s (goal < 0.2 s), %d found damaged\n", seconds,
    damaged
}'
