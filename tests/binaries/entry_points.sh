#!/bin/bash
# Every extension library of the stand-in host exports the two by-reference entry points and
# nothing else; every Octave MEX file exports them beside Octave's mexFunction.
# Usage: entry_points.sh BUILD_DIR
set -u
build=$1
shopt -s nullglob
failed=0
checked=0
check() {  # FILE EXPECTED-SORTED-NAMES
  local names
  names=$(nm -D --defined-only "$1" | awk '$2 == "T" { print $3 }' | sort | tr '\n' ' ')
  checked=$((checked + 1))
  if [ "$names" != "$2" ]; then
    echo "$1: exports '$names', expected '$2'"
    failed=1
  fi
}
for f in "$build"/host/Varnholt*.so "$build"/host/varnholt*.so; do
  check "$f" "MEXFILEREQUIREDAPIVERSION MEXFUNCTION "
done
for f in "$build"/mex/*.mex; do
  check "$f" "MEXFILEREQUIREDAPIVERSION MEXFUNCTION mexFunction "
done
if [ $checked -eq 0 ]; then
  echo "no extension library found under $build"
  exit 1
fi
[ $failed -eq 0 ] && echo "$checked libraries, entry points as expected"
exit $failed
