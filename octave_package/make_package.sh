#!/usr/bin/env bash
# make_package.sh OUT_DIR: writes OUT_DIR/varnholt-VERSION.tar.gz in Octave's package layout
# and prints its path. The version is the one in matlab/varnholt_version.m.
#   DESCRIPTION COPYING INDEX NEWS
#   inst/  every .m file of matlab/ (help files with their tests, functions), the demo and its
#          model
#   src/   Makefile (mkoctfile only, native oct-files) and the sources, in the repository's layout
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
version=$(sed -n "s/^v = '\([0-9.]*\)';/\1/p" "$root/matlab/varnholt_version.m")
[ -n "$version" ] || { echo "no version in matlab/varnholt_version.m" >&2; exit 1; }

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
pkg=$stage/varnholt-$version
mkdir -p "$pkg/inst" "$pkg/src/host_adapters"
sed -e "s/@VERSION@/$version/" -e "s/@DATE@/$(date -u +%Y-%m-%d)/" \
    "$root/octave_package/DESCRIPTION.in" > "$pkg/DESCRIPTION"
cp "$root/COPYING" "$root/octave_package/NEWS" "$pkg/"
# INDEX names the answer functions as their list does (engine/answer_list.hpp).
answers=$(sed -n 's/^VARNHOLT_ANSWER(\([a-z_0-9]*\)).*/ varnholt_\1/p' "$root/engine/answer_list.hpp")
awk -v answers="$answers" '$0 == "@ANSWERS@" { print answers; next } { print }' \
    "$root/octave_package/INDEX.in" > "$pkg/INDEX"
cp "$root"/matlab/*.m "$root/examples/varnholt_demo.m" "$root/examples/varnholt_predator_prey.m" \
   "$pkg/inst/"
cp "$root/octave_package/Makefile" "$pkg/src/"
for dir in gateway engine kernel_common system compute kernel_current kernel_legacy kernel_fast kernel_series include/varnholt; do
  mkdir -p "$pkg/src/$dir"
  # The stand-in host's own system files (a library's loader, a run's outputs) are not built here.
  find "$root/$dir" -maxdepth 1 \( -name '*.cpp' -o -name '*.hpp' -o -name '*.inc' -o -name '*.map' \) \
       ! -name 'library_loader*' ! -name 'run_outputs*' -exec cp {} "$pkg/src/$dir/" \;
done
cp "$root/host_adapters/octave_native_adapter.cpp" "$pkg/src/host_adapters/"

tarball=$out/varnholt-$version.tar.gz
tar -C "$stage" --owner=0 --group=0 --sort=name -czf "$tarball" "varnholt-$version"
echo "$tarball"
