#!/usr/bin/env bash
# Extracting a full package: CabinetExtractor::ExtractAll (x86_64 Windows build under wine64)
# against cabextract, on the same MSZIP cabinet made with gcab and the same disk. Best of RUNS
# runs each. The ratio is cabextract's time over ExtractAll's: 1.00 is as fast, target >= 0.80.
#   bench/cab_bench.sh            (builds build/bench-win64 first; runs under xvfb and Wine)
#   RUNS=N FILES=N MIB=N          package shape (defaults: 3 runs, 2000 files, 200 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${RUNS:-3}
files=${FILES:-2000}
mib=${MIB:-200}

# The bench preset is native; this program is a Windows one.
build=$PWD/build/bench-win64
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw-x86_64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVEX_RUN_TESTS=OFF -DVEX_BENCH=ON >/dev/null
cmake --build "$build" --target cab_bench -j2 >/dev/null

work=$build/cab-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# A game-like package: half the files compressible text and tables, half incompressible packed
# data; a few large files among many small ones, spread over subfolders.
python3 - "$work/tree" "$files" "$mib" <<'PY'
import os, random, sys
root, files, mib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(7)
total = mib * 1024 * 1024
large = min(5, files)
folders = ["", "game", "game/ui", "game/sound", "maps", "maps/town", "textures"]
sizes = [total * 2 // 5 // large] * large
weights = [random.random() for _ in range(files - large)]
scale = (total - sum(sizes)) / sum(weights)
sizes += [int(w * scale) for w in weights]
packed = os.urandom(8 * 1024 * 1024)
words = [b"vantorel", b"lobby", b"0.25", b"texture", b"sound", b"=", b"\r\n", b"item"]
text = bytes(b" ".join(random.choice(words) for _ in range(2 * 1024 * 1024)))[: 8 * 1024 * 1024]
for i, size in enumerate(sizes):
    folder = os.path.join(root, folders[i % len(folders)])
    os.makedirs(folder, exist_ok=True)
    chunk = text if i % 2 else packed
    with open(os.path.join(folder, f"file{i:05d}.dat"), "wb") as out:
        left = size
        while left > 0:
            out.write(chunk[: min(left, len(chunk))])
            left -= len(chunk)
PY
(cd "$work/tree" && find . -type f -printf '%P\n' | sort >"$work/list.txt" &&
  gcab -c -z "$work/full.cab" $(cat "$work/list.txt"))
count=$(wc -l <"$work/list.txt")
bytes=$(du -sb "$work/tree" | cut -f1)
cab_bytes=$(stat -c %s "$work/full.cab")
rm -rf "$work/tree"

# Both tools run inside one Wine session so that ExtractAll's runs do not pay Wine's start-up.
prefix=${VEX_BENCH_WINEPREFIX:-$PWD/build/win64/wineprefix}
windows_path() { echo "Z:$1" | tr / '\\'; }
cat >"$work/runs.sh" <<'RUNS'
#!/usr/bin/env bash
# runs.sh RUNS COUNT PROGRAM CABINET OUT WINDOWS_CABINET WINDOWS_OUT: best times of both tools.
set -euo pipefail
runs=$1 count=$2 program=$3 cabinet=$4 out=$5 windows_cabinet=$6 windows_out=$7
better() { [[ -z $2 ]] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
best_vex="" best_count="" best_cab=""
for ((i = 0; i < runs; i++)); do
  rm -rf "$out" && mkdir -p "$out" && sync
  read -r _ files _ counting _ extracting < <(/usr/lib/wine/wine64 "$program" \
    "$windows_cabinet" "$windows_out" | tr -d '\r')
  [[ $files == "$count" ]] || { echo "cab_bench counted $files files of $count" >&2; exit 1; }
  [[ $(find "$out" -type f | wc -l) == "$count" ]] || { echo "cab_bench missed files" >&2; exit 1; }
  if better "$extracting" "$best_vex"; then best_vex=$extracting best_count=$counting; fi
  rm -rf "$out" && mkdir -p "$out" && sync
  start=$(date +%s%N)
  cabextract -q -d "$out" "$cabinet"
  took=$(awk -v ns=$(($(date +%s%N) - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
  if better "$took" "$best_cab"; then best_cab=$took; fi
done
echo "$best_vex $best_count $best_cab"
RUNS
chmod +x "$work/runs.sh"
read -r vex vex_count cab < <(xvfb-run -a -s "-screen 0 1024x768x24" \
  tools/lib/wine-session.sh "$prefix" "$work/runs.sh" "$runs" "$count" "$build/cab_bench.exe" \
  "$work/full.cab" "$work/out" "$(windows_path "$work/full.cab")" "$(windows_path "$work/out")" |
  tail -1)

printf 'package: %d files, %.1f MiB, full.cab %.1f MiB (MSZIP); best of %d runs\n' "$count" \
  "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$cab_bytes / 1048576" | bc -l)" "$runs"
printf 'extract: ExtractAll %6.2fs (CountFiles before it %.2fs)  cabextract %6.2fs\n' "$vex" \
  "$vex_count" "$cab"
printf 'ratio cabextract/ExtractAll %.2f (target >= 0.80); with the count %.2f\n' \
  "$(echo "$cab / $vex" | bc -l)" "$(echo "$cab / ($vex + $vex_count)" | bc -l)"
