#!/usr/bin/env bash
# private-network.sh COMMAND...
# Runs COMMAND in a network namespace of its own in which only loopback exists: test servers
# listen on 127.0.0.N, and nothing a test does (even a lookup of a host named "ERROR") can leave
# this machine or wait for a resolver. COMMAND also gets a mount table of its own
# (VEX_PRIVATE_MOUNTS=1): a test may mount a small file system, a nearly full disk, that no one
# else sees and that goes away with the namespace.
set -euo pipefail
if [[ ${VEX_IN_PRIVATE_NETWORK:-} != 1 ]]; then
  exec unshare --net --mount --propagation private -- \
    env VEX_IN_PRIVATE_NETWORK=1 VEX_PRIVATE_MOUNTS=1 "$0" "$@"
fi
ip link set lo up
exec "$@"
