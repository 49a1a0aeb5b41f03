#!/usr/bin/env bash
# throwaway-keys.sh FOLDER: a publisher key pair for a build that is never shipped (the test
# command's product build, the benchmarks): FOLDER/publisher.pem (private) and
# FOLDER/publisher_keys.txt (its public line, for VEX_PUBLISHER_KEYS), made once and kept. FOLDER
# lies below build/, which git ignores: such keys sign nothing that players get.
set -euo pipefail
folder=$1
tools=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$folder"
[[ -f $folder/publisher.pem ]] || python3 "$tools/publisher_key.py" new "$folder/publisher.pem" >/dev/null
if [[ ! -s $folder/publisher_keys.txt ]]; then
  python3 "$tools/publisher_key.py" public "$folder/publisher.pem" >"$folder/publisher_keys.txt.new"
  mv "$folder/publisher_keys.txt.new" "$folder/publisher_keys.txt"
fi
