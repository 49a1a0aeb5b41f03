#!/usr/bin/env bash
# Runs the fuzz targets of the fuzz build (cmake --preset fuzz && cmake --build --preset fuzz).
#   tools/fuzz.sh --all SECONDS      every target for SECONDS each (the test command uses this)
#   tools/fuzz.sh NAME SECONDS       one target, e.g. for a long run
# Each run starts from a copy of the committed seed corpus; findings land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
which=${1:?usage: tools/fuzz.sh --all|NAME SECONDS}
seconds=${2:-60}
list=build/fuzz/fuzzers.txt
[[ -f $list ]] || { echo "fuzz: no fuzz build (run cmake --preset fuzz)"; exit 1; }
((seconds > 0)) || { echo "fuzz: skipped"; exit 0; }

status=0
ran=0
while IFS=$'\t' read -r program corpus; do
  [[ -n $program ]] || continue
  name=$(basename "$program")
  [[ $which == --all || $which == "$name" ]] || continue
  work=build/fuzz/corpus/$name
  mkdir -p "$work" build/fuzz/findings
  cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzz: $name for ${seconds}s"
  if ! "$program" -max_total_time="$seconds" -artifact_prefix=build/fuzz/findings/"$name"- \
      -print_final_stats=0 "$work" >"build/fuzz/$name.log" 2>&1; then
    tail -40 "build/fuzz/$name.log"
    echo "fuzz: $name FAILED"
    status=1
  else
    grep -E '^(#[0-9]+ +DONE|Done)' "build/fuzz/$name.log" | tail -1 || true
  fi
  ran=$((ran + 1))
done <"$list"
echo "fuzz: $ran target(s) run"
exit $status
