#!/usr/bin/env bash
# Each .mexw64 file exports exactly MEXFUNCTION and MEXFILEREQUIREDAPIVERSION, imports from
# libmx.dll and libmex.dll only routines of the interface's table (gateway/mex_routines.hpp: MATLAB's
# 64-bit Fortran interface, each from its own library; the thirteen-input libraries only those
# of their call) and otherwise only from Windows' own DLLs. The stand-in's libmx.dll and
# libmex.dll export the table's routines of their library and nothing else.
# Usage: mexw64_tables.sh OBJDUMP WIN64_DIR TABLE
set -u
objdump=$1
dir=$2
table=$3
# "library NAME" of every entry, and the entries of the thirteen-input call (those before the
# line that starts the routines of the functions called by name).
entries=$(sed -n 's/^VARNHOLT_MEX_ROUTINE(\(mx\|mex\), \([A-Z0-9]*\),.*/\1 \2/p' "$table")
thirteen_entries=$(sed -n '/^\/\/ The functions called by name/q; s/^VARNHOLT_MEX_ROUTINE(\(mx\|mex\), \([A-Z0-9]*\),.*/\1 \2/p' "$table")
[ -n "$entries" ] && [ -n "$thirteen_entries" ] || { echo "no entries read from $table"; exit 1; }
system_dll='^(KERNEL32\.dll|msvcrt\.dll)$'
failed=0
fail() {
  echo "$1: $2"
  failed=1
}
# The names a file imports from one DLL, one a line.
imports_from() {
  "$objdump" -p "$1" | awk -v dll="$2" '
    /DLL Name:/ { inside = ($3 == dll); next }
    inside && NF == 0 { inside = 0 }
    inside && $1 ~ /^[0-9a-f]+$/ && NF >= 3 { print $3 }'
}
# Every MEX file of the folder, and the thirteen-input ones at least.
libraries=()
for f in "$dir"/*.mexw64; do [ -f "$f" ] && libraries+=("$(basename "$f" .mexw64)"); done
for name in Varnholt_v3_Mex Varnholt_Mex Varnholt_fast_Mex varnholt_propagate; do
  [[ " ${libraries[*]} " == *" $name "* ]] || fail "$dir/$name.mexw64" "missing"
done
for name in "${libraries[@]}"; do
  f=$dir/$name.mexw64
  [ -f "$f" ] || { fail "$f" "missing"; continue; }
  header=$("$objdump" -p "$f")
  grep -q "^Magic.*020b" <<< "$header" || fail "$f" "not a PE32+ file"
  grep -q "^architecture: i386:x86-64" <<< "$("$objdump" -f "$f")" || fail "$f" "not x86-64"
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
                 on { print $NF }' <<< "$header" | sort | tr '\n' ' ')
  [ "$exports" = "MEXFILEREQUIREDAPIVERSION MEXFUNCTION " ] || fail "$f" "exports: $exports"
  allowed=$thirteen_entries
  case $name in varnholt_*) allowed=$entries ;; esac
  for dll in $(awk '/DLL Name:/ { print $3 }' <<< "$header"); do
    case $dll in
      libmx.dll | libmex.dll)
        lib=${dll%.dll}
        for routine in $(imports_from "$f" "$dll"); do
          grep -qx "${lib#lib} $routine" <<< "$allowed" || fail "$f" "imports $routine from $dll"
        done
        ;;
      *) [[ $dll =~ $system_dll ]] || fail "$f" "imports from $dll" ;;
    esac
  done
  for dll in libmx.dll libmex.dll; do
    grep -q "DLL Name: $dll" <<< "$header" || fail "$f" "does not import from $dll"
  done
  size=$(stat -c %s "$f")
  [ "$size" -le 4000000 ] || fail "$f" "$size bytes"
done
# The stand-in's DLLs: the table's names of their library, no more, no fewer.
for lib in mx mex; do
  f=$dir/host/lib$lib.dll
  [ -f "$f" ] || { fail "$f" "missing"; continue; }
  exported=$("$objdump" -p "$f" | awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
                                       on && NF == 0 { on = 0 } on { print $NF }' | sort)
  wanted=$(awk -v lib=$lib '$1 == lib { print $2 }' <<< "$entries" | sort)
  [ "$exported" = "$wanted" ] || fail "$f" "exports $(echo $exported), not $(echo $wanted)"
done
[ $failed -eq 0 ] && echo "${#libraries[@]} MEX files: two exports, imports from libmx, libmex and Windows only"
exit $failed
