#!/usr/bin/env bash
# private-network.sh COMMAND...
# Runs COMMAND in a network namespace of its own in which only loopback exists: test servers
# listen on 127.0.0.N, and nothing a test does (even a lookup of a host named "ERROR") can leave
# this machine or wait for a resolver.
set -euo pipefail
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec unshare --net -- env VEX_IN_PRIVATE_NETWORK=1 "$0" "$@"
fi
ip link set lo up
exec "$@"
