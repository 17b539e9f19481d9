#!/usr/bin/env bash
# Installs the Debian packages the build and tests need when run as root; otherwise prints the
# one apt-get line that is missing. Pass extra package names to need them too (the benchmarks).
set -euo pipefail
packages=(cmake g++ make octave liboctave-dev octave-parallel libgtest-dev libgmock-dev python3 gnuplot-nox
          g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 googletest
          python3-dev python3-numpy python3-pybind11 pybind11-dev python3-pytest python3-hypothesis python3-setuptools
          python3-pip python3-venv python3-dask python3-distributed python3-matplotlib mypy "$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "missing packages; run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
