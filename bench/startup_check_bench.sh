#!/usr/bin/env bash
# The start-up check of a keyed launcher on a game of 20,000 files in 40 archives (and an 8 MiB
# game program, whose hash is part of it), under wine64, against listing the sizes of the same
# 20,000 files natively (find -printf %s over the unpacked tree). Best of five runs each; the
# check's time is measured inside the program (Wine's start-up is not the launcher's).
#   bench/startup_check_bench.sh [FILES [ARCHIVES]]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/bench_lib.sh
files=${1:-20000}
archives=${2:-40}
build_windows_bench startup_check_bench
bench=$PWD/build/bench-win64/startup_check_bench.exe
work=$PWD/build/bench-win64/startup-check-bench
rm -rf "$work"
mkdir -p "$work"
start_wine_session
trap 'stop_wine_session; rm -rf "$work"' EXIT
wine=$VEX_WINE

"$wine" "$bench" generate "$(windows_path "$work/game")" "$(windows_path "$work/source")" \
  "$files" "$archives" </dev/null >/dev/null

# The best "check" figure of five runs (sizes of every file and member, and the program's hash:
# what the launcher adds to a start, beside reading the installed manifest), and its whole line.
best_line=""
best=""
for _ in 1 2 3 4 5; do
  line=$("$wine" "$bench" check "$(windows_path "$work/game")" </dev/null)
  took=$(awk '{ for (i = 1; i < NF; ++i) if ($i == "check") { print $(i + 1); exit } }' <<<"$line")
  if [[ -z $best ]] || awk -v a="$took" -v b="$best" 'BEGIN { exit !(a < b) }'; then
    best=$took
    best_line=$line
  fi
done

list_sizes() { find "$work/source" -type f -printf '%s\n' >/dev/null; }
list_sizes
find_seconds=$(best_of_five list_sizes)
members=$(find "$work/source" -type f | wc -l)

echo "game: $members files in $archives archives, an 8 MiB program"
echo "start-up check (best of 5): $best_line"
echo "find -printf %s over the same files (native, best of 5): $find_seconds s"
awk -v c="$best" -v f="$find_seconds" \
  'BEGIN { printf "ratio check / find: %.1f   goal (check under 0.2 s): %s\n", c / f,
           (c < 0.2 ? "met" : "NOT met") }'
