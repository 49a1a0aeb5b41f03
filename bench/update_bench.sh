#!/usr/bin/env bash
# A whole file-by-file update, timed and split into its phases, on the in-place path (touched
# archives patched) and on the rebuild path (unpacked and packed whole), against well-known tools
# doing the same work; then one changed member in a 1 GiB archive, in place against rebuilt: time,
# bytes written and peak disk use. Run as root; it enters a private network namespace (and mount
# table) of its own.
#   bench/update_bench.sh         RUNS=N (default 3, best run shown)
#                                 RUNS_BIG=N (default 1: the 1 GiB rebuild takes a while; 0
#                                 leaves the large archive out)
#
# The game: 20,000 small files (0.5 to 12 KiB, text and packed data, some in a subfolder) in 40
# rez archives of 500 files each, made by vexrez (the update's own rez code) as the update packs
# them, plus two plain files. The published version changes 10 files, one in each of 10
# archives: new stamps in gvi.dat, and for each a cabinet of its own made with gcab and served
# by nginx on loopback (port 80). Making all this is not timed.
#
# Measured: update_bench.exe (x86_64 build under wine64) loads both documents (shown apart: that
# is the version check's work), then runs the real StartUpdateGame: real WinINet, SetupAPI and
# rez code. Its message-only window stamps every WM_LAUNCHER_NOTIFY post on arrival
# (QueryPerformanceCounter); the update posts at each phase boundary, so the stamps split the run:
#   planning      thread start to "connecting" (9, MSG_8): marking both documents and
#                 CompareFileLists over every section
#   downloads     download total (1, n) to "updating" (9, MSG_15)
#   patch         each "Patching" text (11) to the post after it: an archive patched in place
#   unpack, pack  each "Unpacking"/"Packing" text (11) to the post after it: rez X, rez C
#   cabinets ...  the rest of "updating" to (13, 0): cabinet extraction and deleting (and, keyed,
#                 the check of the files written)
#   the rest      connecting, counting the files to fetch, recording gvi.dat
# A stamp is taken when the main thread, which does nothing but wait for posts, handles the post:
# a few microseconds after it was sent. Texts are read on arrival from the update's one buffer,
# so a post handled just after the next text was written reads that text as well; of the posts
# that read the same text only the last counts as the announcement.
# Each round runs the update twice from fresh copies of the game: as the launcher does (archives
# patched in place) and with VEX_BENCH_REBUILD=1, which sends every touched archive down the
# rebuild path (unpack, apply, pack beside, move over), the update's fallback and its old way.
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
# members as the archives hold them, then records game.manifest. Its extra time over the unkeyed
# in-place run is the verification's cost, shown as a share of the update's time (goal: at most
# 5 %), whole and by the phases it falls in. Before its update the keyed program also times the
# start-up size check on the installed game (goal: under 0.2 s).
#
# The large archive: a game whose one archive holds 10,000 members of about 100 KiB of random
# bytes, 1 GiB in all, packed by vexrez below a top directory; the new version changes one 10
# KiB member (its own gcab cabinet). Made once and kept in build/bench-win64/update-bench-big
# (made again when its making changes). Each round updates a fresh copy in place, then another
# on the rebuild path. The game and the update's temporary folder lie on a disk of their own (an
# ext4 file system on a loop device, mounted in this script's private mount table), so that only
# the update changes its free space. Printed, with their goals:
#   time          the whole update, the in-place one against the rebuild (goal: rebuild at least
#                 20 times as long)
#   written       bytes the update's process wrote to files (write_bytes of /proc/PID/io, which
#                 update_bench reads through Wine's drive Z: before and after the update, PID
#                 being its own Linux process: what the kernel counted, page by page, not a sum
#                 of sizes), as a share of the archive (goal: in place under 1 %)
#   peak extra    that disk's free space before the update less its least free space during it,
#                 sampled about every millisecond by a thread of update_bench (goal: in place
#                 under 10 MB); only in these runs, as each sample is a call to Wine's server
# Time is the best of RUNS_BIG rounds, the bytes and the disk space the largest.
# Every update's result is checked: gvi.dat recorded, each changed file in its archive and every
# other member as it was (the archives unpacked by vexrez and compared), untouched archives
# unchanged; an update that is fast and wrong stops the bench.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
runs=${RUNS:-3}
runs_big=${RUNS_BIG:-1}
address=127.0.0.3
build=$root/build/bench-win64
work=$build/update-bench

# vexrez (native, bench preset) makes the game's archives; the update is the x86_64 Windows build.
build_native_bench vexrez
vexrez=$root/build/bench/vexrez
keys=$bench_keys
build_windows_bench update_bench update_bench_keyed

rm -rf "$work"
mkdir -p "$work"

# source/DataNN/...: the installed files; new/...: the 10 changed ones; installed.dat and
# latest.dat: the two documents; changed.txt: the changed files' paths below the game folder.
python3 bench/make_update_game.py "$work"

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
make_cabinets "$work/new" "$work/site/vt/vantorel_patch" "${changed[@]}"
files=$(find "$work/source" -type f | wc -l)
mib=$(du -sb "$work/source" | awk '{ printf "%.1f", $1 / 1048576 }')

# The signed release: what the publisher's tool lists for this version.
python3 bench/make_update_manifest.py "$work" "$pristine"
signature=$(python3 tools/publisher_key.py sign "$keys/publisher.pem" "$work/game.manifest.body")
{ cat "$work/game.manifest.body"; echo "signature $signature"; } >"$work/game.manifest"
# A keyed launcher fetches the cabinets as the objects the manifest names, beside the layout.
cp "$work/game.manifest" "$work/site/vt/vantorel_patch/game.manifest"
python3 tools/lib/objects.py "$work/site" vantorel >/dev/null
rm -rf "$work/source"

# The large archive's game, kept between runs in $big: pristine/ (game/Big.rez, the two plain
# files, gvi.dat), latest.dat, the changed member (changed.txt: its path, new/: its bytes), its
# cabinet in site/, and sums.txt (every member's SHA-256 in the new version, for the checks).
# Made again when its maker (below; its own bytes are the key) changes or the archive is not the
# one made.
big=$build/update-bench-big
big_making=bench/make_big_update_game.py
big_stamp() {
  echo "$(sha256sum <"$big_making" | cut -c1-16) $(stat -c '%s %Y' "$big/pristine/game/Big.rez")"
}
# make_big_game: the large archive's game in $big, made unless it is there as made.
make_big_game() {
  [[ ! -f $big/made || $(cat "$big/made") != "$(big_stamp 2>/dev/null)" ]] || return 0
  echo "making the 1 GiB archive's game (kept in $big)"
  rm -rf "$big"
  mkdir -p "$big/pristine/game" "$big/pristine/data"
  python3 "$big_making" "$big"
  "$vexrez" C "$big/pristine/game/Big.rez" "$big/source/Big" --under-folder-name >/dev/null
  rm -rf "$big/source"
  head -c 300000 /dev/urandom >"$big/pristine/Vantorel.exe"
  echo "volume=3" >"$big/pristine/data/config.ini"
  make_cabinets "$big/new" "$big/site" "$(cat "$big/changed.txt")"
  big_stamp >"$big/made"
}

# The large game's own disk: a sparse 5 GiB file (the archive, then during the rebuild its
# unpacked members and the new archive beside it), mounted in this script's own mount table.
disk=$work/disk
if ((runs_big > 0)); then
  make_big_game
  big_path=$(cat "$big/changed.txt")
  big_archive_bytes=$(stat -c %s "$big/pristine/game/Big.rez")
  mkdir -p "$work/site/big/vantorel_patch/$(dirname "$big_path")"
  cp "$big/site/$big_path.cab" "$work/site/big/vantorel_patch/$big_path.cab"
  truncate -s 5G "$work/disk.img"
  mkfs.ext4 -q -m 0 -E lazy_itable_init=0,lazy_journal_init=0 "$work/disk.img"
  mkdir -p "$disk"
  mount -o loop "$work/disk.img" "$disk"
fi

start_download_host "$address" "$work/site" "$work/nginx"
stop() {
  stop_download_host
  stop_wine_session
  umount "$disk" 2>/dev/null || true
  rm -rf "$work"
}
trap stop EXIT

start_wine_session

game=$work/game
temp=$work/temp/abcdefgh
seconds_since() { awk -v ns=$(($(date +%s%N) - $1)) 'BEGIN { printf "%.6f", ns / 1e9 }'; }
better() { [[ -z $2 ]] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
larger() { awk -v a="$1" -v b="${2:-0}" 'BEGIN { printf "%.0f", (a > b ? a : b) }'; }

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

# update_run PROGRAM PRISTINE GAME TEMP LATEST HOST_PATH ARCHIVES [MANIFEST]: one update of GAME,
# a fresh copy of PRISTINE, by update_bench PROGRAM, to the version LATEST (a gvi.dat) served
# below HOST_PATH, which touches ARCHIVES archives; its lines in got[], and the free space of
# GAME's disk just before it in free_before. REBUILD=1 sends it down the rebuild path; DISK=1
# has it sample the free space. The keyed program finds the signed release MANIFEST beside the
# downloaded gvi.dat.
update_run() {
  local program=$1 from=$2 to=$3 temp_folder=$4 latest=$5 host_path=$6 archives=$7
  local manifest=${8:-}
  rm -rf "$to" "$(dirname "$temp_folder")"
  cp -a "$from" "$to"
  mkdir -p "$temp_folder"
  cp "$latest" "$temp_folder/gvi.dat"
  [[ -z $manifest ]] || cp "$manifest" "$temp_folder/game.manifest"
  sync
  free_before=$(($(stat -f -c '%a * %S' "$to")))
  VEX_BENCH_REBUILD=${REBUILD:-0} VEX_BENCH_DISK=${DISK:-0} run_update_bench "$work" \
    "$build/$program" "$(windows_path "$to")" "$(windows_path "$temp_folder")" "$address" \
    "$host_path" vantorel
  if [[ ${got[final]:-} != "4 0" ]]; then
    echo "$program: the update ended with ${got[final]:-nothing}"
    [[ -f $work/launcher.log ]] && tr -d '\r' <"$work/launcher.log" | grep -F '[ERROR]' >&2
    exit 1
  fi
  # The path it took: every touched archive patched in place, or all unpacked and packed again.
  local patched=$archives repacked=0
  [[ ${REBUILD:-0} != 1 ]] || patched=0 repacked=$archives
  if [[ ${got[patched]:-} != "$patched" || ${got[repacked]:-} != "$repacked" ]]; then
    echo "$program (rebuild ${REBUILD:-0}): ${got[patched]} archives patched and" \
      "${got[repacked]} packed; expected $patched and $repacked"
    exit 1
  fi
}

# keep_best NAME: got[] becomes the array NAME when its update was the fastest so far.
keep_best() {
  local -n kept=$1
  if better "${got[total]}" "${kept[total]:-}"; then
    kept=()
    for key in "${!got[@]}"; do kept[$key]=${got[$key]}; done
  fi
}

# The game's archives as every small update must leave them: each touched one unpacked from the
# pristine game with its changed file put in. check_small_update compares an update's result.
expected=$work/expected
for path in "${changed[@]}"; do
  archive=$(cut -d/ -f2 <<<"$path")
  mkdir -p "$expected/$archive"
  "$vexrez" X "$pristine/game/$archive.rez" "$expected/$archive" >/dev/null
  found=$(find "$expected/$archive" -type f -ipath "*/${path#game/}")
  cp "$work/new/$path" "$found"
done
check_small_update() {
  local path archive
  cmp -s "$game/gvi.dat" "$work/latest.dat" || { echo "$1: gvi.dat not recorded"; exit 1; }
  for path in "${changed[@]}"; do
    archive=$(cut -d/ -f2 <<<"$path")
    rm -rf "$work/check" && mkdir -p "$work/check"
    "$vexrez" X "$game/game/$archive.rez" "$work/check" >/dev/null
    diff -r "$expected/$archive" "$work/check" >&2 ||
      { echo "$1: $archive.rez is not the changed archive"; exit 1; }
  done
  rm -rf "$work/check"
  cmp -s "$game/game/Data01.rez" "$pristine/game/Data01.rez" ||
    { echo "$1: an untouched archive changed"; exit 1; }
}

declare -A best best_rebuild best_keyed got
best_tools="" best_curl="" best_tar="" best_rez=""
for ((run = 1; run <= runs; run++)); do
  rm -rf "$work/cabs" "$work/tars-run"
  update_run update_bench_keyed.exe "$pristine" "$game" "$temp" "$work/latest.dat" vt 10 \
    "$work/game.manifest"
  [[ ${got[keyed]:-} == 1 ]] || { echo "update_bench_keyed: not keyed"; exit 1; }
  cmp -s "$game/game.manifest" "$work/game.manifest" ||
    { echo "update_bench_keyed: game.manifest not recorded"; exit 1; }
  check_small_update update_bench_keyed
  keep_best best_keyed
  update_run update_bench.exe "$pristine" "$game" "$temp" "$work/latest.dat" vt 10
  [[ -z ${got[keyed]:-} ]] || { echo "update_bench: keyed"; exit 1; }
  check_small_update update_bench
  keep_best best
  REBUILD=1 update_run update_bench.exe "$pristine" "$game" "$temp" "$work/latest.dat" vt 10
  check_small_update "update_bench (rebuild path)"
  keep_best best_rebuild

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
rm -rf "$game" "$work/temp"

# The large archive: in place, then rebuilt, each from a fresh copy on its own disk. Every
# result is unpacked and each member's SHA-256 compared with the new version's.
big_game=$disk/game
big_temp=$disk/temp/abcdefgh
check_big_update() {
  cmp -s "$big_game/gvi.dat" "$big/latest.dat" || { echo "$1: gvi.dat not recorded"; exit 1; }
  rm -rf "$work/check" && mkdir -p "$work/check"
  "$vexrez" X "$big_game/game/Big.rez" "$work/check" >/dev/null
  python3 bench/check_big_archive.py "$work/check" "$big/sums.txt" "$1" || exit 1
  rm -rf "$work/check"
  big_bytes=$(stat -c %s "$big_game/game/Big.rez")
}
# big_round NAME: keeps the best time of the update just run in NAME, the largest bytes written
# and disk use in NAME_written and NAME_peak, the archive's size after it in NAME_archive.
big_round() {
  [[ -n ${got[written]:-} && -n ${got[peak_extra]:-} ]] ||
    { echo "update_bench: no I/O counters or free space read"; exit 1; }
  # The free space update_bench read must be that of the large game's own disk (within 1 MB).
  awk -v a="${got[free_before]}" -v b="$free_before" 'BEGIN { d = a - b; exit !(d * d < 1e12) }' ||
    { echo "update_bench: free space ${got[free_before]}, not that of $disk ($free_before)"
      exit 1; }
  keep_best "$1"
  local -n written=$1_written peak=$1_peak archive=$1_archive
  written=$(larger "${got[written]}" "$written") peak=$(larger "${got[peak_extra]}" "$peak")
  archive=$big_bytes
}
declare -A big_in_place big_rebuild
big_in_place_written="" big_in_place_peak="" big_in_place_archive=""
big_rebuild_written="" big_rebuild_peak="" big_rebuild_archive=""
for ((run = 1; run <= runs_big; run++)); do
  DISK=1 update_run update_bench.exe "$big/pristine" "$big_game" "$big_temp" "$big/latest.dat" \
    big 1
  check_big_update "update_bench (1 GiB archive)"
  big_round big_in_place
  REBUILD=1 DISK=1 update_run update_bench.exe "$big/pristine" "$big_game" "$big_temp" \
    "$big/latest.dat" big 1
  check_big_update "update_bench (1 GiB archive, rebuild path)"
  big_round big_rebuild
done
rm -rf "$big_game" "$disk/temp"

# print_update TITLE NAME: the phases of the best update kept in the array NAME.
print_update() {
  local -n u=$2
  awk -v title="$1" -v runs="$runs" -v total="${u[total]}" -v plan="${u[plan]}" \
    -v connect="${u[connect]}" -v count="${u[count]}" -v download="${u[download]}" \
    -v patch="${u[patch]}" -v patched="${u[patched]}" -v unpack="${u[unpack]}" \
    -v pack="${u[pack]}" -v unpacked="${u[unpacked]}" -v repacked="${u[repacked]}" \
    -v extract="${u[extract]}" -v finish="${u[finish]}" -v fetched="${u[files]}" '
function line(label, seconds) {
  printf "    %-30s %8.4f s  %5.1f %%\n", label, seconds, 100 * seconds / total
}
BEGIN {
  printf "UpdateGame (wine64), %s, best of %d runs  %8.3f s\n", title, runs, total
  line("planning", plan)
  line(sprintf("downloads (%d cabinets)", fetched), download)
  if (patched > 0) line(sprintf("patch (%d archives in place)", patched), patch)
  if (repacked > 0) {
    line(sprintf("unpack (%d archives, rez X)", unpacked), unpack)
    line(sprintf("pack (%d archives, rez C)", repacked), pack)
  }
  line("cabinets and deletes", extract)
  line("the rest", connect + count + finish)
  printf "      (connecting %.4f s, counting %.4f s, recording gvi.dat %.4f s)\n", connect, count,
    finish
}'
}

awk -v files="$files" -v mib="$mib" -v fetched="${best[files]}" -v archives="${best[patched]}" '
BEGIN {
  printf "game: %d files (%.1f MiB) in 40 rez archives; %d files changed in %d archives\n",
    files, mib, fetched, archives
}'
print_update "archives patched in place" best
echo "  not timed: loading both documents (done by the version check) ${best[load]} s"
print_update "rebuild path (VEX_BENCH_REBUILD=1)" best_rebuild
awk -v runs="$runs" -v total="${best[total]}" -v rebuild="${best_rebuild[total]}" \
  -v written="${best[written]}" -v rebuild_written="${best_rebuild[written]}" \
  -v unpack="${best_rebuild[unpack]}" -v pack="${best_rebuild[pack]}" \
  -v fetched="${best[files]}" -v tools="$best_tools" -v curl="$best_curl" -v tar="$best_tar" \
  -v rez="$best_rez" '
BEGIN {
  printf "rebuild/in-place %.2f; written to files: in place %.0f bytes, rebuild path %.0f bytes\n",
    rebuild / total, written, rebuild_written
  printf "curl + tar/cabextract, best of %d runs     %8.3f s\n", runs, tools
  printf "    curl, %d cabinets over HTTP/1.0  %8.4f s\n", fetched, curl
  printf "    tar -xf, cabextract, tar -cf     %8.4f s\n", tar
  printf "ratio tools/update: in place %.2f, rebuild path %.2f\n", tools / total, tools / rebuild
  printf "for scale: the same rez X and C natively (vexrez) %.3f s,", rez
  printf " in the update'"'"'s rebuild path (wine64) %.3f s\n", unpack + pack
}'

# The verification's cost: the keyed run against the unkeyed one, best of each.
awk -v runs="$runs" -v total="${best[total]}" -v keyed="${best_keyed[total]}" \
  -v download="${best[download]}" -v keyed_download="${best_keyed[download]}" \
  -v finish="${best[finish]}" -v keyed_finish="${best_keyed[finish]}" \
  -v extract="${best[extract]}" -v keyed_extract="${best_keyed[extract]}" \
  -v patch="${best[patch]}" -v keyed_patch="${best_keyed[patch]}" \
  -v manifest="${best_keyed[manifest]}" -v fetched="${best[files]}" '
BEGIN {
  printf "verification (keyed launcher, archives patched in place), best of %d runs each\n", runs
  printf "    update keyed %8.4f s, unkeyed %8.4f s\n", keyed, total
  printf "    difference   %8.4f s  %5.1f %% of the update (goal <= 5 %%)\n", keyed - total,
    100 * (keyed - total) / total
  # The cabinets are checked in the downloads phase; the written members as each patch reads
  # them back, the other files written at the end of the "cabinets and deletes" phase;
  # game.manifest is recorded in the last one.
  phases = (keyed_download - download) + (keyed_patch - patch) + (keyed_extract - extract) + \
    (keyed_finish - finish)
  printf "    by phase     %8.4f s  %5.1f %%\n", phases, 100 * phases / total
  printf "      downloads (%d cabinets checked)             %+.4f s\n", fetched,
    keyed_download - download
  printf "      patch (members read back and checked)        %+.4f s\n", keyed_patch - patch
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

# The large archive: in place against rebuilt.
((runs_big == 0)) || awk -v runs="$runs_big" -v bytes="$big_archive_bytes" -v total="${big_in_place[total]}" \
  -v patch="${big_in_place[patch]}" -v rebuild="${big_rebuild[total]}" \
  -v unpack="${big_rebuild[unpack]}" -v pack="${big_rebuild[pack]}" \
  -v written="$big_in_place_written" -v rebuild_written="$big_rebuild_written" \
  -v calls="${big_in_place[write_calls]}" -v rebuild_calls="${big_rebuild[write_calls]}" \
  -v peak="$big_in_place_peak" -v rebuild_peak="$big_rebuild_peak" \
  -v archive="$big_in_place_archive" -v rebuild_archive="$big_rebuild_archive" '
BEGIN {
  printf "one archive of %.3f GiB (10,000 members of about 105 KiB), one 10 KiB member changed,", \
    bytes / 2^30
  printf " on a disk of its own (ext4 on a loop device)\n"
  printf "  time best of %d runs each, bytes written and disk space the largest\n", runs
  printf "    in-place: %.3f s (patch %.3f s), rebuild: %.3f s (unpack %.3f s, pack %.3f s)\n",
    total, patch, rebuild, unpack, pack
  printf "    rebuild/in-place %.1f (goal >= 20)\n", rebuild / total
  printf "    written: in-place %.0f bytes (%.3f %% of the archive, goal < 1 %%),", written,
    100 * written / bytes
  printf " rebuild %.0f bytes (%.1f %%)\n", rebuild_written, 100 * rebuild_written / bytes
  printf "      (passed to write calls, pipes to the wine server included: in-place %.0f bytes,",
    calls
  printf " rebuild %.0f bytes)\n", rebuild_calls
  printf "    peak extra disk: in-place %.3f MB (goal < 10 MB), rebuild %.1f MB\n", peak / 1e6,
    rebuild_peak / 1e6
  printf "    the archive after the update: in place %.0f bytes (%+.0f),", archive, archive - bytes
  printf " rebuilt %.0f bytes (%+.0f)\n", rebuild_archive, rebuild_archive - bytes
}'
