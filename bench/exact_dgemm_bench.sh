#!/usr/bin/env bash
# The exact kernels against single-threaded OpenBLAS dgemm on the current kernel's dominant
# order-four product, in one run: the kernels alone in C++ (bench_current's exact table), then
# the calls in Octave (bench/octave_call_bench.m, exact), both on the AVX-512 and the AVX2
# path; with EARLIER_OCT_DIR, the oct-files of another build timed beside them in Octave.
#   bash bench/exact_dgemm_bench.sh BUILD_DIR [EARLIER_OCT_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
earlier=${2:-}
export OPENBLAS_NUM_THREADS=1
lscpu | grep -E '^(Model name|CPU family|Model):' | tr -s ' '
echo "vector flags: $(grep -o -w -E 'avx2|fma|avx512(f|dq|bw|vl)' /proc/cpuinfo | sort -u | tr '\n' ' ')"
echo "load average before: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) processors"
"$build/bin/bench_current" --benchmark_filter='BM_(exact|dgemm)' 2>&1 | sed -n '/^Exact kernels/,/^host call/p' | grep -v '^host call'
octave-cli --no-gui --quiet --norc --eval \
  "addpath('$root/bench'); octave_call_bench('exact', '$build/oct', '$build/bench_oct', '$earlier')"
echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
