#!/bin/sh
# check-keys-required.sh SOURCE SCRATCH
# Configures the product (the win32 preset) afresh in SCRATCH: without publisher keys the
# configuration must fail and say how to make and pass them; with -DVEX_UNKEYED=ON it must go
# through and say that the launcher is unkeyed.
set -u
source=$1 scratch=$2
rm -rf "$scratch"
mkdir -p "$scratch"
cd "$source" || exit 2
status=0

if cmake --preset win32 -B "$scratch/no-keys" >"$scratch/no-keys.log" 2>&1; then
  echo "FAIL: the product configured without publisher keys"
  status=1
fi
for needed in "tools/publisher_key.py" "VEX_PUBLISHER_KEYS" "VEX_UNKEYED=ON"; do
  if ! grep -qF "$needed" "$scratch/no-keys.log"; then
    echo "FAIL: the refusal does not name $needed"
    status=1
  fi
done

if ! cmake --preset win32 -B "$scratch/opt-out" -DVEX_UNKEYED=ON >"$scratch/opt-out.log" 2>&1; then
  echo "FAIL: the product did not configure with -DVEX_UNKEYED=ON"
  status=1
elif ! grep -qF "vexlaunch is UNKEYED" "$scratch/opt-out.log"; then
  echo "FAIL: the opt-out's configuration does not say that vexlaunch is unkeyed"
  status=1
fi

if [ $status != 0 ]; then
  cat "$scratch/no-keys.log" "$scratch/opt-out.log"
else
  echo "without keys: refused, naming tools/publisher_key.py and VEX_PUBLISHER_KEYS"
  echo "with VEX_UNKEYED=ON: configured, saying vexlaunch is unkeyed"
  rm -rf "$scratch"
fi
exit $status
