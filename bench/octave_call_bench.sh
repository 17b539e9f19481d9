#!/usr/bin/env bash
# The libraries' calls in Octave against their floor, in one run: bash bench/octave_call_bench.sh
# BUILD_DIR. The C++ kernel times and the first-touch rate (bin/call_floor) come first, then the
# Octave tables: calls, the fast library against the baseline script on one thread and on
# default threads, and the fast library's default thread count against one thread.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
floor=$(mktemp)
trap 'rm -f "$floor"' EXIT
echo "load average before: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) processors"
OPENBLAS_NUM_THREADS=1 "$build/bin/call_floor" "$floor"
run() {
  octave-cli --no-gui --quiet --norc --eval \
    "addpath('$root/bench'); octave_call_bench('$1', '$build/oct', '$build/mex', '$floor')"
}
OPENBLAS_NUM_THREADS=1 run calls
OPENBLAS_NUM_THREADS=1 run baseline
env -u OPENBLAS_NUM_THREADS bash -c "$(declare -f run); root='$root' build='$build' floor='$floor' run baseline"
OPENBLAS_NUM_THREADS=1 run threads
echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
