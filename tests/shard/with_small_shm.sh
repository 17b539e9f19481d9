#!/usr/bin/env bash
# with_small_shm.sh COMMAND [ARGS...]
# Runs COMMAND in a mount namespace of its own where /dev/shm is a tmpfs of 1 MiB, as in many
# containers. Exit status: COMMAND's, or 77 (skipped) where the namespace cannot be made.
set -euo pipefail
if [[ ${VARNHOLT_SMALL_SHM:-} != 1 ]]; then
  unshare --mount --propagation private true 2>/dev/null ||
    { echo "SKIP: a mount namespace cannot be made here"; exit 77; }
  VARNHOLT_SMALL_SHM=1 exec unshare --mount --propagation private "$0" "$@"
fi
mount -t tmpfs -o size=1m varnholt-small-shm /dev/shm
exec "$@"
