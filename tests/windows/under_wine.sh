#!/usr/bin/env bash
# under_wine.sh STATE_FILE COMMAND [ARGS...]: COMMAND with the run's Wine prefix (wine_prefix.sh),
# WINE set to the wine program and Wine's debug output off.
set -euo pipefail
state=$1
shift
[ -f "$state" ] || { echo "no Wine prefix: $state (the setup test did not run)" >&2; exit 1; }
WINEPREFIX=$(cat "$state")
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINE=${WINE:-wine}
exec "$@"
