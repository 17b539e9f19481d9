#!/usr/bin/env bash
# The Python package's benchmarks (bench/python_bench.py) with Debian's interpreter:
#   bash bench/python_bench.sh BUILD_DIR [PART ...]
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath "${1:-build}")
shift || true
cd "$(mktemp -d)"  # the current kernel's tmp.txt, Dask's worker folders
/usr/bin/python3 "$here/python_bench.py" "$build" "$@"
