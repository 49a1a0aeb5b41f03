#!/usr/bin/env bash
# Rez archives against tar on the same tree and the same disk: packing (vexrez C / tar -cf) and
# unpacking (vexrez X / tar -xf), best of RUNS runs each, with vexrez's peak memory.
#   bench/rez_bench.sh            (builds the bench preset first)
#   RUNS=N FILES=N MIB=N          tree shape (defaults: 3 runs, 2000 files, 200 MiB)
# Targets: ratios at most 1.00 (at least as fast as tar); peak memory at most the largest file
# plus 16 MiB (vexrez holds one resource at a time).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_lib.sh
runs=${RUNS:-3}
files=${FILES:-2000}
mib=${MIB:-200}

build_native_bench vexrez
vexrez=$PWD/build/bench/vexrez

work=$PWD/build/bench/rez-bench
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
tree=$work/tree

# Mixed sizes, incompressible, as packed game data is.
make_tree "$tree" "$files" "$mib"
largest=$(find "$tree" -type f -printf '%s\n' | sort -n | tail -1)
count=$(find "$tree" -type f | wc -l)
bytes=$(du -sb "$tree" | cut -f1)

# best_of COMMAND...: prints the best wall time in seconds and the peak RSS (KiB) of that run.
best_of() {
  local best="" peak=0 i out seconds rss
  for ((i = 0; i < runs; i++)); do
    rm -rf "$work/out" "$work/a.rez" "$work/a.tar"
    "$@" >/dev/null 2>"$work/time.txt" </dev/null || { cat "$work/time.txt"; exit 1; }
    seconds=$(grep 'Elapsed (wall clock)' "$work/time.txt" | awk -F': ' '{print $2}' |
      awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')
    rss=$(grep 'Maximum resident set size' "$work/time.txt" | awk -F': ' '{print $2}')
    if [[ -z $best ]] || awk "BEGIN{exit !($seconds < $best)}"; then best=$seconds; peak=$rss; fi
  done
  echo "$best $peak"
}

timed() { /usr/bin/time -v "$@"; }

# The unpacking runs need their archives: made once, outside the timing.
"$vexrez" C "$work/keep.rez" "$tree" >/dev/null
tar -cf "$work/keep.tar" -C "$tree" .

read -r rez_c rez_c_rss < <(best_of timed "$vexrez" C "$work/a.rez" "$tree")
read -r tar_c _ < <(best_of timed tar -cf "$work/a.tar" -C "$tree" .)
read -r rez_x rez_x_rss < <(best_of bash -c "mkdir -p '$work/out' && /usr/bin/time -v '$vexrez' X '$work/keep.rez' '$work/out'")
read -r tar_x _ < <(best_of bash -c "mkdir -p '$work/out' && /usr/bin/time -v tar -xf '$work/keep.tar' -C '$work/out'")

limit_kib=$(((largest + 16 * 1024 * 1024) / 1024))
printf 'tree: %d files, %.1f MiB, largest file %.1f MiB; best of %d runs\n' \
  "$count" "$(echo "$bytes / 1048576" | bc -l)" "$(echo "$largest / 1048576" | bc -l)" "$runs"
printf 'pack:   vexrez C %6.2fs  tar -cf %6.2fs  ratio %.2f\n' "$rez_c" "$tar_c" \
  "$(echo "$rez_c / $tar_c" | bc -l)"
printf 'unpack: vexrez X %6.2fs  tar -xf %6.2fs  ratio %.2f\n' "$rez_x" "$tar_x" \
  "$(echo "$rez_x / $tar_x" | bc -l)"
printf 'peak memory: vexrez C %d KiB, vexrez X %d KiB (limit %d KiB)\n' "$rez_c_rss" \
  "$rez_x_rss" "$limit_kib"
