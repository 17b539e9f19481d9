#!/bin/sh
# usage: install_test.sh PYTHON REPOSITORY FOLDER
# The README's install lines for a Python user, offline, into FOLDER (made afresh): the build
# leaves nothing in the source tree, an interpreter without NumPy gets a message that says so;
# then the package's tests against the installed package, from outside the repository.
set -eu
python=$1 repository=$2 folder=$3
rm -rf "$folder"
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
# pip builds in the source folder: a copy of python/ beside links to the rest of the repository
cp -r "$repository/python" "$folder/python"
rm -rf "$folder/python/build" "$folder/python"/*.egg-info
for entry in "$repository"/*; do
  case $(basename "$entry") in
    python | build*) ;;
    *) ln -s "$entry" "$folder/" ;;
  esac
done
cd "$folder"
"$python" -m venv --system-site-packages venv
. venv/bin/activate
PIP_NO_INDEX=1 VARNHOLT_BUILD_JOBS=4 pip install --no-index -q ./python
# built outside the source tree: nothing left beside the sources
left=$(find python -name build -o -name '*.egg-info' -o -name __pycache__ -o -name '*.so')
[ -z "$left" ] || { echo "the build left in the source tree: $left"; exit 1; }
# an interpreter without NumPy and pybind11 is told so, before anything is sought on an index
"$python" -m venv bare
if PIP_NO_INDEX=1 bare/bin/pip install --no-index ./python > bare.log 2>&1; then
  echo "installed for an interpreter without NumPy"; exit 1
fi
grep -q "NumPy for $folder/bare/bin/python" bare.log && grep -q "python3-numpy" bare.log \
  && grep -q -- "--system-site-packages" bare.log || { cat bare.log; exit 1; }
mkdir run && cd run
python -c "import varnholt, sys; print('installed', varnholt.__version__, varnholt.__file__); sys.exit('venv' not in varnholt.__file__)"
PYTHONDONTWRITEBYTECODE=1 python -m pytest -q -p no:cacheprovider --basetemp="$folder/pytest" "$folder/python/tests/test_golden.py" "$folder/python/tests/test_arrays.py"
