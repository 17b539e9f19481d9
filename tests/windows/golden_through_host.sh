#!/usr/bin/env bash
# The stored golden bits through the Windows stand-in host under Wine: each thirteen-input
# library on each stored case, the fast library on 1, 3 and 8 threads, every output bit as stored.
# Usage (through under_wine.sh): golden_through_host.sh WRITE_GOLDEN_CASES GOLDEN_FILE WIN64_DIR
set -u
writer=$1
golden=$2
win=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cases=$("$writer" "$golden" "$work") || { echo "cannot read $golden"; exit 1; }
failed=0
runs=0
check() {
  local library=$1 kernel=$2 dir=$3 threads=${4:-}
  local out=$work/out.$runs
  runs=$((runs + 1))
  # A run that fails without a word is Wine's start-up under a loaded machine (seen once in many
  # hundred runs), not the host's: such a run is tried once more.
  if ! "$WINE" "$win/host/mexhost.exe" run "$win/$library.mexw64" "$dir" "$out" $threads > "$out.txt" 2>&1 &&
     { [ -s "$out.txt" ] ||
       ! "$WINE" "$win/host/mexhost.exe" run "$win/$library.mexw64" "$dir" "$out" $threads > "$out.txt" 2>&1; }; then
    echo "$library on $dir${threads:+, $threads threads}: $(tr -d '\r' < "$out.txt")"
    failed=1
    return
  fi
  for k in 1 2 3 4; do
    cmp -s "$dir/$kernel/OUT$k.bin" "$out/OUT$k.bin" ||
      { echo "$library on $(cat "$dir/dims.txt")${threads:+, $threads threads}: OUT$k differs"; failed=1; }
  done
}
for ((i = 0; i < cases; i++)); do
  dir=$work/case$i
  check Varnholt_v3_Mex current "$dir"
  check Varnholt_Mex legacy "$dir"
  for threads in 1 3 8; do
    check Varnholt_fast_Mex fast "$dir" "$threads"
  done
done
[ $failed -eq 0 ] && echo "$runs calls on $cases stored cases: every output bit as stored"
exit $failed
