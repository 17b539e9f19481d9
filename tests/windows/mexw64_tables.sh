#!/usr/bin/env bash
# Each .mexw64 file exports exactly MEXFUNCTION and MEXFILEREQUIREDAPIVERSION, and imports from
# libmx.dll and libmex.dll the routines of the by-reference interface MATLAB has (those of the
# thirteen-input call; the call by name adds some of the documented Fortran interface) and
# otherwise only from Windows' own DLLs.
# Usage: mexw64_tables.sh OBJDUMP WIN64_DIR
set -u
objdump=$1
dir=$2
thirteen="MXGETPR MXCLASSIDFROMCLASSNAME MXCREATENUMERICARRAY730 MXISDOUBLE MXISCOMPLEX MXISSPARSE
          MXGETNUMBEROFELEMENTS MEXERRMSGIDANDTXT"
by_name="$thirteen MXGETNUMBEROFDIMENSIONS MXGETDIMENSIONS MXISCELL MXGETCELL MXISCHAR MXGETSTRING
         MXISLOGICAL MXISLOGICALSCALARTRUE MXGETCLASSNAME MEXPRINTF"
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
libraries=(Varnholt_v3_Mex Varnholt_Mex Varnholt_fast_Mex varnholt_propagate varnholt_tuples
           varnholt_pack varnholt_unpack varnholt_taylor varnholt_moments)
for name in "${libraries[@]}"; do
  f=$dir/$name.mexw64
  [ -f "$f" ] || { fail "$f" "missing"; continue; }
  header=$("$objdump" -p "$f")
  grep -q "^Magic.*020b" <<< "$header" || fail "$f" "not a PE32+ file"
  grep -q "^architecture: i386:x86-64" <<< "$("$objdump" -f "$f")" || fail "$f" "not x86-64"
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { on = 1; next } on && NF == 0 { on = 0 }
                 on { print $NF }' <<< "$header" | sort | tr '\n' ' ')
  [ "$exports" = "MEXFILEREQUIREDAPIVERSION MEXFUNCTION " ] || fail "$f" "exports: $exports"
  allowed=$thirteen
  case $name in varnholt_*) allowed=$by_name ;; esac
  for dll in $(awk '/DLL Name:/ { print $3 }' <<< "$header"); do
    case $dll in
      libmx.dll | libmex.dll)
        for routine in $(imports_from "$f" "$dll"); do
          [[ " $(echo $allowed) " == *" $routine "* ]] || fail "$f" "imports $routine from $dll"
          case $dll:$routine in libmx.dll:MEX* | libmex.dll:MX*) fail "$f" "$routine from $dll" ;; esac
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
[ $failed -eq 0 ] && echo "${#libraries[@]} MEX files: two exports, imports from libmx, libmex and Windows only"
exit $failed
