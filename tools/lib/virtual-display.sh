#!/usr/bin/env bash
# virtual-display.sh COMMAND...
# Runs COMMAND with DISPLAY naming a virtual X display of its own (Xvfb, 1024x768, 24 bits), which
# ends with COMMAND; the exit status is COMMAND's. It does what `xvfb-run -a` does, but the server
# chooses a free display number itself (-displayfd): xvfb-run picks the first number without a
# lock file and starts the server later, so two of them started at the same moment (the shards of
# tools/lib/win64-shards.sh) can pick the same number, and one of them fails.
set -euo pipefail

# Seconds the server may take to accept connections; far more than it needs even on a busy host.
readonly START_LIMIT=60

# The server writes its display number to the pipe once it accepts connections, and nothing else.
exec {numbers}< <(exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
                    3>&1 >/dev/null 2>&1)
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
if ! read -r -t "$START_LIMIT" -u "$numbers" number; then
  echo "virtual-display.sh: Xvfb did not start" >&2
  exit 1
fi
export DISPLAY=:$number
"$@"
