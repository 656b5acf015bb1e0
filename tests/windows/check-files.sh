#!/usr/bin/env bash
# Checks the Windows files as shipped, without running them: the machine they are built for,
# GetHash exported by its plain name, and the libraries vfsunpack.exe needs.
set -euo pipefail
processor=$1 oxlib=$2 vfsunpack=$3
case "$processor" in
  x86) objdump=i686-w64-mingw32-objdump format="pei-i386" ;;
  *) objdump=x86_64-w64-mingw32-objdump format="pei-x86-64" ;;
esac

status=0
fail() { echo "$*" >&2; status=1; }

for file in "$oxlib" "$vfsunpack"; do
  "$objdump" -f "$file" | grep -q "file format $format" || fail "$file is not $format"
done
[ "$(basename "$oxlib")" = Oxlib.dll ] || fail "the hash library is named $(basename "$oxlib")"

# One export, named exactly GetHash: no leading underscore, no @4.
exports=$("$objdump" -p "$oxlib" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p')
[ "$exports" = GetHash ] || fail "Oxlib.dll exports: $exports"

# Nothing beside the program but Oxlib.dll: the rest is the system's.
needed=$("$objdump" -p "$vfsunpack" | sed -n 's/^\s*DLL Name: //p' | sort | tr '\n' ' ')
[ "$needed" = "KERNEL32.dll Oxlib.dll msvcrt.dll ntdll.dll " ] || fail "vfsunpack.exe needs: $needed"

"$objdump" -h "$vfsunpack" | grep -q '\.rsrc' || fail "vfsunpack.exe carries no resources"

[ "$status" = 0 ] && echo "$format: Oxlib.dll exports GetHash; vfsunpack.exe needs $needed"
exit "$status"
