#!/usr/bin/env bash
# Runs bench/propagate_bench.m against the Octave-native builds (build/oct) and the MEX builds
# (build/mex): bash bench/propagate_bench.sh BUILD_DIR. The baseline comparison runs twice, once
# with single-threaded OpenBLAS (against one thread) and once with its default threads.
set -euo pipefail
build=$(realpath "${1:-build}")
here=$(cd "$(dirname "$0")" && pwd)
run() {
  octave-cli --no-gui --quiet --norc --eval "addpath('$1'); addpath('$here'); propagate_bench('$2')"
}
for kind in oct mex; do
  echo "== varnholt_propagate ($kind)"
  run "$build/$kind" large
  OPENBLAS_NUM_THREADS=1 run "$build/$kind" baseline | grep 'one thread'
  (unset OPENBLAS_NUM_THREADS; run "$build/$kind" baseline | grep 'default threads')
  run "$build/$kind" tiny
done
