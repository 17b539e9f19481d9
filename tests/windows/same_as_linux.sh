#!/usr/bin/env bash
# A fixed table of calls through the Windows stand-in host under Wine and through the Linux one:
# every output bit, every printed line and the exit status the same. The cases come from the
# Linux host's make-case; the fast library runs on 1, 3 and 8 threads. Then bad calls: an input
# too short, a dimension that is not finite or beyond 64 bits, outputs beyond memory, bad thread
# counts; each must give the same error on both. Last, the table of named_calls.cpp (the functions
# called by name up to order twelve and the jet operations), built for each system.
# Usage (through under_wine.sh): same_as_linux.sh LINUX_BUILD_DIR WIN64_DIR LINUX_NAMED_CALLS
set -u
linux_named_calls=$3
linux_host=$1/bin/mexhost
linux_dir=$1/host
win_host=$2/host/mexhost.exe
win_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
calls=0

# compare LIBRARY CASE [THREADS]: one call on both hosts.
compare() {
  local library=$1 case_dir=$2 threads=${3:-}
  local tag=$work/out.$calls
  calls=$((calls + 1))
  "$linux_host" run "$linux_dir/$library.so" "$case_dir" "$tag.linux" $threads > "$tag.linux.txt" 2>&1
  local linux_status=$?
  "$WINE" "$win_host" run "$win_dir/$library.mexw64" "$case_dir" "$tag.win" $threads 2>&1 |
    tr -d '\r' > "$tag.win.txt"
  local win_status=${PIPESTATUS[0]}
  local what="$library on $(cat "$case_dir/dims.txt")${threads:+, $threads threads}"
  if [ "$linux_status" != "$win_status" ] || ! cmp -s "$tag.linux.txt" "$tag.win.txt"; then
    echo "$what: Linux (status $linux_status) and Windows (status $win_status) differ:"
    diff "$tag.linux.txt" "$tag.win.txt" | head -n 6
    failed=1
    return
  fi
  if [ "$linux_status" = 0 ]; then
    for k in 1 2 3 4; do
      cmp -s "$tag.linux/OUT$k.bin" "$tag.win/OUT$k.bin" || { echo "$what: OUT$k differs"; failed=1; }
    done
  fi
}

# N1 N2 N3 N4 N5: steps with and without the initial slot, every order, one row and many (more
# blocks than threads on the fast library), one variable and several.
cases=("3 1 4 5 3" "2 0 4 17 4" "4 1 3 9 5" "1 1 2 3 6" "5 0 1 4 4" "2 1 4 33 3" "0 1 4 2 2"
       "3 0 4 1 1" "1 0 4 40 7")
for i in "${!cases[@]}"; do
  dir=$work/case$i
  "$linux_host" make-case "$dir" ${cases[$i]} > /dev/null
  for library in Varnholt_v3_Mex Varnholt_Mex; do
    compare "$library" "$dir"
  done
  for threads in 1 3 8; do
    compare Varnholt_fast_Mex "$dir" "$threads"
  done
done

# Bad calls, each a change to a good case.
bad=$work/bad
"$linux_host" make-case "$bad" 2 1 4 3 3 > /dev/null
bad_call() {
  local dims=$1 remove=$2
  rm -rf "$bad.now"
  cp -r "$bad" "$bad.now"
  echo "$dims" > "$bad.now/dims.txt"
  [ -z "$remove" ] || rm "$bad.now/$remove"
  for library in Varnholt_v3_Mex Varnholt_Mex Varnholt_fast_Mex; do
    compare "$library" "$bad.now"
  done
}
bad_call "2 1 4 3 3" IN6.bin        # an input too short
bad_call "2 1 4 3 3" IN2.bin
bad_call "2 1 4 3 inf" ""           # not finite
bad_call "2 1 nan 3 3" ""
bad_call "2 1 4 3 1e19" ""          # beyond 64 bits
bad_call "2 1 4 1e6 3" ""           # inputs short for these extents
bad_call "1e15 0 1 1 1" ""          # outputs beyond memory
bad_call "9223372036854775807 2 4 1 1" ""  # slots that overflow
for threads in 0 -2 2.5 1e30 nan; do
  compare Varnholt_fast_Mex "$bad" "$threads"
done

# An input named by a FIFO: both hosts refuse it by name (status 1), neither reads it as empty
# nor waits for a writer. Linux can say it is a FIFO; under Wine its status names no type.
fifo=$work/fifo
cp -r "$bad" "$fifo"
rm "$fifo/IN1.bin"
mkfifo "$fifo/IN1.bin"
"$linux_host" run "$linux_dir/Varnholt_v3_Mex.so" "$fifo" "$work/fifo.linux" > "$work/fifo.linux.txt" 2>&1
linux_status=$?
timeout 60 "$WINE" "$win_host" run "$win_dir/Varnholt_v3_Mex.mexw64" "$fifo" "$work/fifo.win" 2>&1 |
  tr -d '\r' > "$work/fifo.win.txt"
win_status=${PIPESTATUS[0]}
calls=$((calls + 1))
for host in linux win; do
  status=$([ $host = linux ] && echo "$linux_status" || echo "$win_status")
  if [ "$status" != 1 ] || ! grep -q "mexhost: $fifo/IN1.bin is .*not a regular file" "$work/fifo.$host.txt"; then
    echo "a FIFO input on $host: status $status, $(cat "$work/fifo.$host.txt")"
    failed=1
  fi
done

# The table of calls by name: every line (shapes, errors) and every output bit the same.
mkdir "$work/named.linux" "$work/named.win"
"$linux_named_calls" "$work/named.linux" > "$work/named.linux.txt" 2>&1
linux_status=$?
"$WINE" "$win_dir/host/named_calls.exe" "$work/named.win" 2>&1 | tr -d '\r' > "$work/named.win.txt"
win_status=${PIPESTATUS[0]}
calls=$((calls + $(grep -c '^[0-9]' "$work/named.linux.txt")))
if [ "$linux_status" != 0 ] || [ "$win_status" != 0 ] || ! cmp -s "$work/named.linux.txt" "$work/named.win.txt"; then
  echo "the calls by name: Linux (status $linux_status) and Windows (status $win_status):"
  diff "$work/named.linux.txt" "$work/named.win.txt" | head -n 12
  failed=1
fi
for f in "$work"/named.linux/*.bin; do
  i=${f##*/call}
  cmp -s "$f" "$work/named.win/call$i" ||
    { echo "outputs differ: $(grep "^${i%.bin} " "$work/named.linux.txt")"; failed=1; }
done

[ $failed -eq 0 ] && echo "$calls calls: the same outputs, bits, texts and status on Windows and Linux"
exit $failed
