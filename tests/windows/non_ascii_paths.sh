#!/usr/bin/env bash
# mexhost.exe under Wine with every path in a folder whose name is not ASCII: the host itself and
# its DLLs, the library file, the case it makes and the outputs it writes, each output bit as the
# Linux host computes it on that case, and tmp.txt made in that working directory.
# Usage (through under_wine.sh): non_ascii_paths.sh LINUX_BUILD_DIR WIN64_DIR
set -u
linux_build=$1
win=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dir="$work/Grüße Ärger 日本 ñ"
mkdir "$dir" && cd "$dir" || exit 1  # the current library makes tmp.txt in the working directory
cp "$win/Varnholt_v3_Mex.mexw64" "$dir/Varnholt_v3_Mex é.mexw64"
mkdir "$dir/host ü" && cp "$win"/host/mexhost.exe "$win"/host/*.dll "$dir/host ü/" || exit 1
host="$dir/host ü/mexhost.exe"
failed=0
"$WINE" "$host" make-case "$dir/case ü" 2 1 4 3 2 > "$work/make.txt" 2>&1 ||
  { echo "make-case: $(tr -d '\r' < "$work/make.txt")"; failed=1; }
"$WINE" "$host" run "$dir/Varnholt_v3_Mex é.mexw64" "$dir/case ü" "$dir/out ø" \
  > "$work/run.txt" 2>&1 || { echo "run: $(tr -d '\r' < "$work/run.txt")"; failed=1; }
"$linux_build/bin/mexhost" run "$linux_build/host/Varnholt_v3_Mex.so" "$dir/case ü" "$work/linux" \
  > /dev/null || { echo "the Linux host cannot run the case the Windows host made"; failed=1; }
for k in 1 2 3 4; do
  cmp -s "$work/linux/OUT$k.bin" "$dir/out ø/OUT$k.bin" || { echo "OUT$k differs or is missing"; failed=1; }
done
[ -f "$dir/tmp.txt" ] || { echo "no tmp.txt in the working directory"; failed=1; }
[ $failed -eq 0 ] && echo "host, library, case and outputs in \"$dir\": the same bits as on Linux"
exit $failed
