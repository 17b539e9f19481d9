#!/usr/bin/env bash
# One call of each thirteen-input library under Wine (build/win64) and through the Linux
# stand-in host, side by side: N5 = 12, N4 = 64, order four, three steps after the initial slot;
# the fast library on 1 thread and on its default count. Median of 9 calls after one uncounted.
# Usage: bench/windows_vs_linux.sh [BUILD_DIR]   (after make test, or make build and make windows)
set -euo pipefail
build=${1:-build}
win=$build/win64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/varnholt-wine.XXXXXX")
export WINEPREFIX
work=$(mktemp -d)
trap 'wineserver -k > /dev/null 2>&1 || true; wineserver -w > /dev/null 2>&1 || true; rm -rf "$WINEPREFIX" "$work"' EXIT
wineserver -p < /dev/null > /dev/null 2>&1
wineboot -i > /dev/null 2>&1

"$build/bin/mexhost" make-case "$work/case" 3 1 4 64 12 > /dev/null
model=$(lscpu | sed -n 's/^Model name: *//p')
family=$(lscpu | sed -n 's/^CPU family: *//p')
cpu_model=$(lscpu | sed -n 's/^Model: *//p')
flags=$(grep -o -w 'avx2\|avx512f\|avx512dq\|avx512bw\|avx512vl\|fma' /proc/cpuinfo | sort -u | tr '\n' ' ')
echo "CPU: $model (family $family, model $cpu_model; $flags); $(nproc) processors;" \
     "load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "N5 = 12, N4 = 64, N3 = 4, N1 = 3, N2 = 1; seconds per call, median (fastest)"
printf '%-28s %-22s %-22s %s\n' library Linux "Windows (Wine)" "Wine / Linux"
row() {
  local name=$1 threads=$2 label=$3
  local linux windows
  linux=$("$build/bin/host_call_time" "$build/host/$name.so" "$work/case" "$threads")
  windows=$(wine "$win/host/host_call_time.exe" "$win/$name.mexw64" "$work/case" "$threads" |
            tr -d '\r')
  local lm lf wm wf
  read -r _ lm _ lf <<< "$linux"
  read -r _ wm _ wf <<< "$windows"
  printf '%-28s %-22s %-22s %.2f\n' "$label" "$lm ($lf)" "$wm ($wf)" \
         "$(awk -v w="$wm" -v l="$lm" 'BEGIN { print w / l }')"
}
row Varnholt_v3_Mex - Varnholt_v3_Mex
row Varnholt_Mex - Varnholt_Mex
row Varnholt_fast_Mex 1 "Varnholt_fast_Mex, 1 thread"
row Varnholt_fast_Mex - "Varnholt_fast_Mex, default"
