#!/usr/bin/env bash
# Extracting a full package: CabinetExtractor::ExtractAll (x86_64 Windows build under wine64)
# against cabextract, on the same MSZIP cabinet made with gcab and the same disk. Best of RUNS
# runs each. The ratio is cabextract's time over ExtractAll's: 1.00 is as fast, target >= 0.80.
#   bench/cab_bench.sh            (builds the bench-win64 preset first; runs under xvfb and Wine)
#   RUNS=N FILES=N MIB=N          package shape (defaults: 3 runs, 2000 files, 200 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_lib.sh
runs=${RUNS:-3}
files=${FILES:-2000}
mib=${MIB:-200}

build_windows_bench cab_bench
build=$PWD/build/bench-win64

work=$build/cab-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# A game-like package: half the files compressible text and tables, half incompressible packed
# data; a few large files among many small ones, spread over subfolders.
make_tree "$work/tree" "$files" "$mib" --compressible
(cd "$work/tree" && find . -type f -printf '%P\n' | sort >"$work/list.txt" &&
  gcab -c -z "$work/full.cab" $(cat "$work/list.txt"))
count=$(wc -l <"$work/list.txt")
bytes=$(du -sb "$work/tree" | cut -f1)
cab_bytes=$(stat -c %s "$work/full.cab")
rm -rf "$work/tree"

# Both tools run inside one Wine session so that ExtractAll's runs do not pay Wine's start-up.
prefix=${VEX_BENCH_WINEPREFIX:-$PWD/build/win64/wineprefix}
cat >"$work/runs.sh" <<'RUNS'
#!/usr/bin/env bash
# runs.sh RUNS COUNT PROGRAM CABINET OUT WINDOWS_CABINET WINDOWS_OUT: best times of both tools,
# run by wine-session.sh, which exports the loader as VEX_WINE.
set -euo pipefail
runs=$1 count=$2 program=$3 cabinet=$4 out=$5 windows_cabinet=$6 windows_out=$7
better() { [[ -z $2 ]] || awk -v a="$1" -v b="$2" 'BEGIN { exit !(a < b) }'; }
best_vex="" best_count="" best_cab=""
for ((i = 0; i < runs; i++)); do
  rm -rf "$out" && mkdir -p "$out" && sync
  read -r _ files _ counting _ extracting < <("$VEX_WINE" "$program" \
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
