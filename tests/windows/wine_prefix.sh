#!/usr/bin/env bash
# wine_prefix.sh setup|cleanup STATE_FILE
# The Wine prefix of one test run: setup makes it in a fresh temporary folder and writes that
# folder's path to STATE_FILE; cleanup ends its wineserver and removes it. Every test of the run
# reaches it through under_wine.sh STATE_FILE.
set -euo pipefail
action=$1
state=$2
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
case $action in
  setup)
    prefix=$(mktemp -d "${TMPDIR:-/tmp}/varnholt-wine.XXXXXX")
    echo "$prefix" > "$state"
    # A server that stays for the whole run: each program then starts in a fraction of a second.
    WINEPREFIX=$prefix wineserver -p < /dev/null > /dev/null 2>&1
    WINEPREFIX=$prefix wineboot -i > /dev/null 2>&1
    echo "wine prefix $prefix"
    ;;
  cleanup)
    [ -f "$state" ] || exit 0
    prefix=$(cat "$state")
    case $prefix in
      */varnholt-wine.*) ;;
      *) echo "not a prefix of ours: $prefix" >&2; exit 1 ;;
    esac
    # The server keeps its socket in a folder named by the prefix's device and inode, inside a
    # folder of its own in the temporary folder: both go once the server has ended.
    server=$(printf 'server-%x-%x' $(stat -c '%d %i' "$prefix"))
    WINEPREFIX=$prefix wineserver -k > /dev/null 2>&1 || true
    WINEPREFIX=$prefix wineserver -w > /dev/null 2>&1 || true
    rm -rf "$prefix" "$state"
    for socket_dir in "${TMPDIR:-/tmp}"/wine-*/"$server"; do
      [ -d "$socket_dir" ] || continue
      rm -rf "$socket_dir"
      rmdir "$(dirname "$socket_dir")" 2>/dev/null || true
    done
    ;;
  *)
    echo "usage: wine_prefix.sh setup|cleanup STATE_FILE" >&2
    exit 1
    ;;
esac
