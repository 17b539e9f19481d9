#!/usr/bin/env bash
# Runs bench/answers_bench.m against the Octave-native builds (build/oct) with single-threaded
# OpenBLAS: bash bench/answers_bench.sh BUILD_DIR [PART ...] (taylor, moments, orders; default
# all). Prints the processor first.
set -euo pipefail
build=$(realpath "${1:-build}")
shift || true
parts="{}"
[ $# -gt 0 ] && parts="{$(printf "'%s', " "$@" | sed 's/, $//')}"
here=$(cd "$(dirname "$0")" && pwd)
lscpu | sed -n 's/^Model name:\s*/CPU: /p; s/^CPU family:\s*/family: /p; s/^Model:\s*/model: /p'
echo "vector flags: $(grep -o -w -E 'avx2|avx512f|avx512dq|avx512bw|avx512vl' /proc/cpuinfo | sort -u | tr '\n' ' ')"
echo "load average: $(cut -d ' ' -f 1-3 /proc/loadavg)"
OPENBLAS_NUM_THREADS=1 octave-cli --no-gui --quiet --norc \
  --eval "addpath('$build/oct'); addpath('$here'); if isempty($parts), answers_bench(), else, answers_bench($parts), end"
