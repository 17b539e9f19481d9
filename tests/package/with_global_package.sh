#!/usr/bin/env bash
# with_global_package.sh TARBALL COMMAND [ARGS...]
# Runs COMMAND where the package TARBALL is installed for all users (pkg install -global), in a
# mount namespace of its own whose /usr/share/octave is an overlay on the machine's: the
# installation lasts as long as COMMAND and touches nothing outside. Exit status: COMMAND's, or
# 77 (skipped) where the namespace or the overlay cannot be made.
set -euo pipefail
if [[ ${VARNHOLT_GLOBAL_PACKAGE:-} != 1 ]]; then
  (($# >= 2)) || { echo "usage: with_global_package.sh TARBALL COMMAND [ARGS...]" >&2; exit 2; }
  [[ $(id -u) == 0 ]] || { echo "SKIP: an overlay mount needs root"; exit 77; }
  unshare --mount --propagation private true 2>/dev/null ||
    { echo "SKIP: a mount namespace cannot be made here"; exit 77; }
  VARNHOLT_GLOBAL_PACKAGE=1 exec unshare --mount --propagation private "$0" "$@"
fi
tarball=$1
shift
# The global packages' two folders (architecture-independent and -dependent) and the global
# list, each under an overlay whose upper layer is a temporary folder.
layers=$(mktemp -d)
arch=$(octave-cli --no-gui --quiet --norc --eval "[~, a] = pkg('prefix'); disp(fileparts(a))")
trap 'umount /usr/share/octave "$arch" 2>/dev/null; rm -rf "$layers"' EXIT
for dir in /usr/share/octave "$arch"; do
  layer=$layers/$(basename "$(dirname "$dir")")-$(basename "$dir")
  mkdir -p "$layer/upper" "$layer/work" "$dir"
  mount -t overlay varnholt-global-package \
    -o "lowerdir=$dir,upperdir=$layer/upper,workdir=$layer/work" "$dir" ||
    { echo "SKIP: an overlay on $dir cannot be made here"; exit 77; }
done
octave-cli --no-gui --quiet --norc --no-history \
  --eval "pkg('install', '-global', '$tarball'); if isempty(pkg('list', 'varnholt')), exit(1); end" \
  >"$layers/install.log" 2>&1 || { cat "$layers/install.log"; echo "pkg install -global failed"; exit 1; }
"$@"
