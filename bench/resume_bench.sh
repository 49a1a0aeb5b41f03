#!/usr/bin/env bash
# Continuing a cut package download. A MIB MiB full.cab (default 200) from nginx on loopback (port
# 80, in a private network namespace) is downloaded as the installation does it (the length
# request, then the package into full.cab.part) by the launcher's downloader (x86_64 build under
# wine64); the process is killed once about half of the package has arrived. Then, in the same
# run of this script, the next run
#   resumed    continues the part file with a range request (today's launcher);
#   from zero  fetches the whole package again (the same length request, no part file);
#   before     as the launcher did before: a plain request for the length (whose answer the HTTP
#              layer reads to its end when the handle closes), then the whole package.
# Prints the bytes nginx served for each (from its transfers log, the length request included) as a
# percentage of the package (target for the resumed run: at most 55 %), and checks that nginx
# honours Range with If-Range on HTTP/1.0 requests (206 for the right validator, 200 for a
# changed one). Run as root.
#   bench/resume_bench.sh         MIB=N (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source bench/bench_lib.sh
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec tools/lib/private-network.sh "$0" "$@"
fi
mib=${MIB:-200}
address=127.0.0.3
remote=vt/vantorel_full/full.cab
build=$root/build/bench-win64
work=$build/resume-bench

build_windows_bench resume_bench

rm -rf "$work"
mkdir -p "$work/site/vt/vantorel_full" "$work/game"
package=$work/site/$remote
head -c $((mib * 1024 * 1024)) /dev/urandom >"$package"
start_logged_download_host "$address" "$work/site" "$work/nginx"
stop() {
  stop_download_host
  stop_wine_session
  rm -rf "$work/site" "$work/game"
}
trap stop EXIT
start_wine_session

size=$(stat -c %s "$package")
log=$work/nginx/transfers.log
part=$work/game/full.cab.part
part_windows=$(windows_path "$part")
fail() { echo "resume_bench: $*" >&2; exit 1; }
log_lines() { if [[ -f $log ]]; then wc -l <"$log"; else echo 0; fi; }
# served_since LINES: the body bytes of the answers logged after the first LINES lines.
served_since() { tail -n +$(($1 + 1)) "$log" | awk -F'\t' '{ sum += $5 } END { print sum + 0 }'; }
statuses_since() { tail -n +$(($1 + 1)) "$log" | awk -F'\t' '{ print $2 }' | tr '\n' ' '; }

# The cut run: killed (as a power cut or the task manager would) once half the package is here.
"$VEX_WINE" "$build/resume_bench.exe" "$address" "$remote" "$part_windows" resume \
  >/dev/null 2>&1 &
pid=$!
while kill -0 "$pid" 2>/dev/null; do
  held=$(stat -c %s "$part" 2>/dev/null || echo 0)
  if ((held >= size / 2)); then
    kill -KILL "$pid"
    break
  fi
  sleep 0.005
done
wait "$pid" 2>/dev/null || true
held=$(stat -c %s "$part")
((held > 0 && held < size)) || fail "the cut run did not stop part-way ($held of $size bytes)"
[[ -f $part.info ]] || fail "the cut run left no record beside the part file"
cp "$part" "$work/cut.part"
cp "$part.info" "$work/cut.part.info"

run_download() {  # MODE: prints the bytes served
  local mode=$1 before result advanced seconds
  before=$(log_lines)
  read -r result advanced seconds < <("$VEX_WINE" "$build/resume_bench.exe" \
    "$address" "$remote" "$part_windows" "$mode" | tr -d '\r')
  [[ $result == 0 ]] || fail "$mode: download failed with $result"
  ((advanced == size)) || fail "$mode: progress posted $advanced of $size bytes"
  cmp -s "$package" "$part" || fail "$mode: the bytes differ from the package"
  echo "$(served_since "$before") $(statuses_since "$before")"
}

read -r resumed_bytes resumed_statuses < <(run_download resume)
[[ $resumed_statuses == *206* ]] || fail "nginx did not answer the range request with 206: $resumed_statuses"
# The same cut, fetched again from the first byte as the installation did before.
cp "$work/cut.part" "$part"
cp "$work/cut.part.info" "$part.info"
read -r fresh_bytes fresh_statuses < <(run_download fresh)
read -r before_bytes before_statuses < <(run_download before)

# nginx and If-Range on an HTTP/1.0 request: the rest for the right validator, the whole file
# for a changed one.
etag=$(curl -s -0 -o /dev/null -D - -r 0-0 "http://$address/$remote" | tr -d '\r' |
  awk -F': ' 'tolower($1) == "etag" { print $2 }')
[[ -n $etag ]] || fail "nginx sent no ETag"
right=$(curl -s -0 -o /dev/null -w '%{http_code}' -H "Range: bytes=$held-" -H "If-Range: $etag" \
  "http://$address/$remote")
changed=$(curl -s -0 -o /dev/null -w '%{http_code}' -H "Range: bytes=$held-" \
  -H 'If-Range: "0-0"' "http://$address/$remote")
[[ $right == 206 && $changed == 200 ]] || fail "nginx If-Range: $right for the ETag, $changed for a changed one"

awk -v s="$size" -v h="$held" -v r="$resumed_bytes" -v f="$fresh_bytes" -v b="$before_bytes" \
  -v rs="$resumed_statuses" -v fs="$fresh_statuses" -v bs="$before_statuses" 'BEGIN {
  printf "%d MiB package, cut at %.1f %% (process killed), nginx on loopback\n", s / 1048576, 100 * h / s
  printf "  resumed run    served %11d bytes  %6.1f %% of the package  (answers: %s)\n", r, 100 * r / s, rs
  printf "  from zero      served %11d bytes  %6.1f %% of the package  (answers: %s)\n", f, 100 * f / s, fs
  printf "  before         served %11d bytes  %6.1f %% of the package  (answers: %s)\n", b, 100 * b / s, bs
  printf "  nginx honours Range with If-Range on HTTP/1.0: 206 for the ETag, 200 for a changed one\n"
  printf "  target: resumed run at most 55 %%: %s\n", (100 * r / s <= 55) ? "met" : "NOT MET"
}'
