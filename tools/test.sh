#!/usr/bin/env bash
# Builds every configuration and runs every test: the static checks of the i686 product, the
# portable core natively under ASan/UBSan, a short fuzzing run, and the x86_64 Windows build
# under wine64 in a virtual display. Run as root on Debian 12 (it installs what it needs).
#   tools/test.sh              everything
#   VEX_FUZZ_SECONDS=N         seconds per fuzz target (default 60; 0 skips fuzzing)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

tools/setup.sh

for preset in win32 win64 native fuzz; do
  echo "== build $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

status=0
run() { "$@" || status=1; }

echo "== test win32 (static checks of the product)"
run ctest --preset win32

echo "== test native"
run tools/lib/private-network.sh ctest --preset native -j2

echo "== fuzz"
run tools/fuzz.sh --all "${VEX_FUZZ_SECONDS:-60}"

echo "== test win64 under wine64"
run tools/lib/private-network.sh \
  xvfb-run -a -s "-screen 0 1024x768x24" \
  tools/lib/wine-session.sh "$root/build/win64/wineprefix" \
  ctest --preset win64

if ((status)); then echo "tools/test.sh: FAILED"; else echo "tools/test.sh: all passed"; fi
exit $status
