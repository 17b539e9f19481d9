#!/usr/bin/env bash
# The exact kernels against single-threaded OpenBLAS dgemm on the current kernel's dominant
# order-four product, in one run: the kernels alone in C++ (bench_current's exact table), then
# the calls in Octave (bench/octave_call_bench.m, exact), both on the AVX-512 and the AVX2
# path; with EARLIER_BUILD_DIR, the exact libraries of another build timed in turns with this
# one's in Octave (the MEX files of both).
#   bash bench/exact_dgemm_bench.sh BUILD_DIR [EARLIER_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-build}")
earlier=${2:+$(realpath "$2")/mex}
export OPENBLAS_NUM_THREADS=1
lscpu | grep -E '^(Model name|CPU family|Model):' | tr -s ' '
echo "vector flags: $(grep -o -w -E 'avx2|fma|avx512(f|dq|bw|vl)' /proc/cpuinfo | sort -u | tr '\n' ' ')"
echo "load average before: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) processors"
"$build/bin/bench_current" --benchmark_filter='BM_(exact|dgemm)' 2>&1 | sed -n '/^Exact kernels/,/^host call/p' | grep -v '^host call'
# OpenBLAS picks its kernels by processor model and may take 256-bit ones on a newer AVX-512 core;
# its 512-bit kernels then give the fairer figure for the AVX-512 path.
if grep -q -w avx512f /proc/cpuinfo; then
  echo "dgemm on OpenBLAS's 512-bit kernels (OPENBLAS_CORETYPE=SkylakeX), N4 = 64:"
  OPENBLAS_CORETYPE=SkylakeX "$build/bin/bench_current" --benchmark_filter='BM_dgemm/(8|12|16)/64/' \
    2>&1 | grep BM_dgemm | sed 's/\x1b\[[0-9;]*m//g' | awk '{print "  " $1, $2, $3}'
fi
octave-cli --no-gui --quiet --norc --eval \
  "addpath('$root/bench'); octave_call_bench('exact', '$build/oct', '$build/bench_oct', '$earlier', '$build/mex')"
echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
