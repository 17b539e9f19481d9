#!/usr/bin/env bash
# The three libraries of an earlier build beside this one's, timed in turns in one Octave
# session (bench/builds_side_by_side.m):
#   bash bench/builds_side_by_side.sh EARLIER_BUILD_DIR [BUILD_DIR [CASES]]
# CASES picks rows of the table, as an Octave vector ("2" or "[2 4]"), to time one case alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
earlier=$(realpath "$1")
build=$(realpath "${2:-build}")
cases=${3:+, $3}
lscpu | grep -E '^(Model name|CPU family|Model):' | tr -s ' '
echo "vector flags: $(grep -o -w -E 'avx2|fma|avx512(f|dq|bw|vl)' /proc/cpuinfo | sort -u | tr '\n' ' ')"
echo "load average before: $(cut -d" " -f1-3 /proc/loadavg) on $(nproc) processors"
OPENBLAS_NUM_THREADS=1 octave-cli --no-gui --quiet --norc --eval \
  "addpath('$root/bench'); builds_side_by_side('$earlier/mex', '$build/mex'$cases)"
echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
