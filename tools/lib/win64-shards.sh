#!/usr/bin/env bash
# win64-shards.sh BUILD
# Runs the win64 tests of the build folder BUILD (build/win64) in shards side by side, and tells
# the result as one run. tools/test.sh's win64 step calls it.
#   VEX_WIN64_SHARDS=N        how many shards (default: the machine's processors; 1 runs them all
#                             in one shard)
#   VEX_DESKTOP_KEEPER=PATH   the build's desktop keeper, started in every shard's session
#
# The tests of one Wine session must run one at a time: they find windows by title in their
# wineserver, and their HTTP servers listen on 127.0.0.N:80. A shard shares none of that with
# another: it has a network namespace (tools/lib/private-network.sh), an X display
# (tools/lib/virtual-display.sh), a copy of the build's Wine prefix with its own wineserver and a
# desktop keeper (tools/lib/wine-session.sh) of its own. tools/lib/win64_shards.py splits the tests
# by the times the shards of earlier runs measured, keeping the tests of a fixture or of a
# resource lock (tests that write in one place outside their own folders) in one shard.
#
# Each shard's ctest writes BUILD/shards/<n>/log. At the end every shard's summary is printed,
# with the output of each test that failed; the exit status is non-zero when a test failed (the
# last line names them all) or a shard could not run. BUILD keeps the times the shards measured
# (BUILD/test-times.txt) and the list of failed tests, so `ctest --preset win64 --rerun-failed`
# in a session works as after a run of one session.
set -euo pipefail
lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "$1" && pwd)
shards=${VEX_WIN64_SHARDS:-$(nproc)}
work=$build/shards
prefix=$build/wineprefix
source "$lib/wine-env.sh"

if ! [[ $shards =~ ^[1-9][0-9]*$ ]]; then
  echo "win64-shards.sh: VEX_WIN64_SHARDS must be a number from 1 up, not '$shards'" >&2
  exit 2
fi

# The build's prefix is made ready once, and ctest lists the tests: listing discovers the cases of
# each test program by running it, which must happen before the shards read the lists side by
# side. The display is there for a prefix made ready on the first run.
list_tests() {
  rm -rf "$work"
  mkdir -p "$work"
  env -u VEX_DESKTOP_KEEPER "$lib/virtual-display.sh" "$lib/wine-session.sh" "$prefix" \
    sh -c 'ctest --test-dir "$1" --show-only=json-v1 >"$2"' sh "$build" "$work/tests.json"
  # The server saves the prefix's registry as it ends; the copies must have it.
  WINEPREFIX=$prefix "$VEX_WINESERVER" -w
}

# copy_prefix N: shard N's own copy of the prepared prefix (cheaper than preparing one each).
copy_prefix() {
  cp -a "$prefix" "$work/$1/wineprefix"
}

# The settings of the win64 test preset, given by hand: with --preset, ctest would keep its
# records in BUILD instead of the shard's folder.
readonly CTEST_SETTINGS=(--output-on-failure --timeout 120)

# start_shard N: shard N in the background, in a process group of its own (so that it can be
# stopped whole); its pid is its group's id.
start_shard() {
  local folder=$work/$1
  setsid "$lib/private-network.sh" "$lib/virtual-display.sh" \
    "$lib/wine-session.sh" "$folder/wineprefix" \
    ctest --test-dir "$folder" -I "$folder/tests" "${CTEST_SETTINGS[@]}" \
    --output-junit "$folder/junit.xml" >"$folder/log" 2>&1 </dev/null &
  pids[$1]=$!
}

# An interrupted run stops every shard with all it started, and the servers of their prefixes
# (a persistent wineserver is in no shard's process group).
stop_shards() {
  local n
  for n in "${!pids[@]}"; do
    kill -TERM -- "-${pids[$n]}" 2>/dev/null || true
    WINEPREFIX=$work/$n/wineprefix "$VEX_WINESERVER" -k 2>/dev/null || true
  done
}

declare -A pids=()
trap 'stop_shards; exit 130' INT
trap 'stop_shards; exit 143' TERM

started=$SECONDS
list_tests
# (Through a variable, so that a failed plan stops the run instead of leaving no shard to fail.)
plan=$(python3 "$lib/win64_shards.py" plan "$build" "$work" "$shards")
mapfile -t numbers <<<"$plan"
if [[ -z ${numbers[0]} ]]; then
  echo "win64-shards.sh: $build has no tests" >&2
  exit 1
fi
for n in "${numbers[@]}"; do
  copy_prefix "$n"
done
echo "win64 shards: ${#numbers[@]} shards ready after $((SECONDS - started)) s; logs in $work/<n>/log"
for n in "${numbers[@]}"; do
  start_shard "$n"
done

# Each shard is told as it ends, so that a long run shows it is alive.
status=0
while ((${#pids[@]})); do
  ended=
  shard_status=0
  wait -n -p ended "${pids[@]}" || shard_status=$?
  for n in "${!pids[@]}"; do
    [[ ${pids[$n]} != "$ended" ]] || break
  done
  unset "pids[$n]"
  echo "win64 shards: shard $n ended after $((SECONDS - started)) s (status $shard_status)"
  ((shard_status == 0)) || status=1
done

python3 "$lib/win64_shards.py" report "$build" "$work" || status=1
exit "$status"
