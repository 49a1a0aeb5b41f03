#!/usr/bin/env bash
# Builds every configuration and runs every test: the static checks of the i686 product (built
# keyed, with a throwaway key pair in build/win32/throwaway-keys), the portable core natively
# under ASan/UBSan, a short fuzzing run, and the x86_64 Windows build under wine64 in a virtual
# display. Run as root on Debian 12 (it installs what it needs).
#   tools/test.sh              everything
#   VEX_FUZZ_SECONDS=N         seconds per fuzz target (default 60; 0 skips fuzzing)
#   VEX_WIN64_SHARDS=N         shards the win64 tests run in side by side (default: the machine's
#                              processors; tools/lib/win64-shards.sh tells how)
# Every step that fails is named, and the last line is always "tools/test.sh: all passed" or
# "tools/test.sh: FAILED" (the exit status is non-zero then), whatever stopped the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

failed=()
finish() {
  local status=$?
  if ((status == 0 && ${#failed[@]} == 0)); then
    echo "tools/test.sh: all passed"
    exit 0
  fi
  if ((${#failed[@]})); then
    local list
    printf -v list "'%s', " "${failed[@]}"
    echo "tools/test.sh: failed steps: ${list%, }"
  else
    echo "tools/test.sh: stopped by an error outside the steps (status $status)"
  fi
  echo "tools/test.sh: FAILED"
  exit 1
}
trap finish EXIT

# step NAME COMMAND...: runs one step; a failure is named and remembered, and the run goes on.
step() {
  local name=$1
  shift
  echo "== $name"
  if "$@"; then
    return 0
  fi
  echo "tools/test.sh: step '$name' failed"
  failed+=("$name")
  return 1
}

# The product is built keyed, as publishers build it, with a throwaway key pair of its own.
product_keys=build/win32/throwaway-keys
build() {
  local options=()
  if [[ $1 == win32 ]]; then
    tools/lib/throwaway-keys.sh "$product_keys" || return 1
    options=(-DVEX_PUBLISHER_KEYS="$root/$product_keys/publisher_keys.txt")
  fi
  cmake --preset "$1" "${options[@]}" >/dev/null && cmake --build --preset "$1"
}

# Without the tools nothing below can work.
step setup tools/setup.sh || exit 1

# A configuration that does not build is not tested; the others still are.
declare -A built=()
for preset in win32 win64 native fuzz; do
  if step "build $preset" build "$preset"; then built[$preset]=1; fi
done

# test PRESET NAME COMMAND...: a step that needs the configuration PRESET.
test_step() {
  local preset=$1 name=$2
  shift 2
  if [[ -z ${built[$preset]:-} ]]; then
    echo "== $name: skipped, build $preset failed"
    return 0
  fi
  step "$name" "$@" || true
}

test_step win32 "test win32 (static checks of the product)" ctest --preset win32
test_step native "test native" tools/lib/private-network.sh ctest --preset native -j2
test_step fuzz "fuzz" tools/fuzz.sh --all "${VEX_FUZZ_SECONDS:-60}"
# In shards side by side, each with its own network, display, Wine prefix and server.
test_step win64 "test win64 under wine64" \
  env VEX_DESKTOP_KEEPER="$root/build/win64/desktop_keeper.exe" \
  tools/lib/win64-shards.sh build/win64
