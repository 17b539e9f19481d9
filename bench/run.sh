#!/usr/bin/env bash
# Runs every benchmark binary of a build, then the Octave benchmarks of the libraries' calls and
# of varnholt_shard:
#   bash bench/run.sh BUILD_DIR
# With EARLIER_BUILD set (make bench EARLIER_BUILD=DIR), the libraries of that build are timed
# beside this one's: the exact ones in the run against dgemm, all three at the end
# (bench/builds_side_by_side.sh).
set -euo pipefail
# Single-threaded OpenBLAS from the start: its idle pool threads would otherwise share the core.
export OPENBLAS_NUM_THREADS=1
build=$(realpath "${1:-build}")
shopt -s nullglob
found=0
for b in "$build"/bin/bench_*; do
  [[ -x $b ]] || continue
  found=1
  echo "== $(basename "$b")"
  (cd "$build" && "$b")
done
if [[ $found == 0 ]]; then
  echo "no benchmark binaries in $build/bin (configure with -DVARNHOLT_BENCH=ON)" >&2
  exit 1
fi
echo "== the libraries' calls in Octave"
bash "$(dirname "$0")/octave_call_bench.sh" "$build"
echo "== the exact kernels against dgemm"
bash "$(dirname "$0")/exact_dgemm_bench.sh" "$build" "${EARLIER_BUILD:-}"
echo "== varnholt_propagate"
bash "$(dirname "$0")/propagate_bench.sh" "$build"
echo "== varnholt_shard"
bash "$(dirname "$0")/shard_bench.sh" "$build"
echo "== varnholt_taylor and varnholt_moments"
bash "$(dirname "$0")/answers_bench.sh" "$build"
echo "== jets against symbolic differentiation"
/usr/bin/python3 "$(dirname "$0")/jets_vs_symbolic.py" "$build"
echo "== the Python package"
bash "$(dirname "$0")/python_bench.sh" "$build"
if [[ -n ${EARLIER_BUILD:-} ]]; then
  echo "== this build beside the earlier one in $EARLIER_BUILD"
  bash "$(dirname "$0")/builds_side_by_side.sh" "$EARLIER_BUILD" "$build"
fi
