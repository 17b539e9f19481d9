#!/usr/bin/env bash
# Times varnholt_shard in one run: bash bench/shard_bench.sh BUILD_DIR. Local worker processes
# and three octave-pserver servers on this machine, each server in namespaces of its own
# (tests/shard/with_cluster.sh, as root). Where those cannot be made, the local part alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
octave=(octave-cli --no-gui --quiet --norc --eval
        "addpath('$build/oct'); addpath('$root/bench'); shard_bench(20, 512, 3, 'packed')")
echo "load average before: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) processors"
status=0
bash "$root/tests/shard/with_cluster.sh" 3 "${octave[@]}" || status=$?
if [[ $status == 77 ]]; then
  "${octave[@]}"
elif [[ $status != 0 ]]; then
  exit "$status"
fi
