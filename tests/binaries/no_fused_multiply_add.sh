#!/bin/bash
# Every result rounds each product before its sum: no library built here may hold a fused
# multiply-add instruction (FMA3 or FMA4; AVX-512 Foundation has fused forms of its own, which
# the compiler would take for a*b + c without -ffp-contract=off).
# Usage: no_fused_multiply_add.sh BUILD_DIR
set -u
build=$1
shopt -s nullglob
files=("$build"/lib/*.so "$build"/oct/*.oct "$build"/mex/*.mex "$build"/host/Varnholt*.so \
       "$build"/host/varnholt*.so "$build"/win64/*.mexw64 "$build"/python/varnholt/*.so)
if [ ${#files[@]} -eq 0 ]; then
  echo "no library found under $build"
  exit 1
fi
failed=0
for f in "${files[@]}"; do
  hits=$(objdump -d --no-show-raw-insn "$f" | grep -cE $'\tv?f(n?madd|n?msub|maddsub|msubadd)[0-9a-z]*')
  if [ "$hits" -ne 0 ]; then
    echo "$f: $hits fused multiply-add instructions"
    failed=1
  fi
done
[ $failed -eq 0 ] && echo "${#files[@]} libraries, no fused multiply-add"
exit $failed
