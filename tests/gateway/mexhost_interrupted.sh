#!/usr/bin/env bash
# A run of mexhost ended by a signal while it computes exits non-zero, leaves no OUTk.bin.part
# behind and the outputs of an earlier run as they were; for each signal given.
# Usage: mexhost_interrupted.sh MEXHOST LIBRARY SIGNAL... (MEXHOST may be "wine .../mexhost.exe":
# under Wine, SIGINT reaches the program as the console's Ctrl-C)
set -u
read -r -a host <<< "$1"
library=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1  # the current library makes tmp.txt in the working directory
# A call of about two seconds, whose outputs take a few hundred megabytes.
"${host[@]}" make-case "$work/case" 8 1 4 64 18 > /dev/null || { echo "make-case failed"; exit 1; }
failed=0
for signal in "$@"; do
  out=$work/out.$signal
  mkdir "$out"
  for k in 1 2 3 4; do echo "earlier $k" > "$out/OUT$k.bin"; done
  "${host[@]}" run "$library" "$work/case" "$out" > "$out.log" 2>&1 &
  pid=$!
  for ((i = 0; i < 100; i++)); do [ -e "$out/OUT4.bin.part" ] && break; sleep 0.05; done
  [ -e "$out/OUT4.bin.part" ] || { echo "$signal: no OUT4.bin.part while the call runs"; failed=1; }
  sleep 0.3
  kill -s "$signal" "$pid"
  wait "$pid"
  status=$?
  [ "$status" -ne 0 ] || { echo "$signal: exit status 0"; failed=1; }
  [ -z "$(ls "$out" | grep part)" ] || { echo "$signal: left $(ls "$out" | grep part | tr '\n' ' ')"; failed=1; }
  for k in 1 2 3 4; do
    [ "$(cat "$out/OUT$k.bin")" = "earlier $k" ] || { echo "$signal: OUT$k.bin changed"; failed=1; }
  done
done
[ $failed -eq 0 ] && echo "ended by $*: non-zero status, no .part file, earlier outputs kept"
exit $failed
