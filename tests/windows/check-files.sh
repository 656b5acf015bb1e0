#!/usr/bin/env bash
# Checks the Windows files as shipped, without running them: the machine they are built for,
# GetHash exported by its plain name, the libraries vfsunpack.exe needs, and the window program:
# a program of the graphical subsystem that needs only the system's libraries and Oxlib.dll, and
# carries the icon, the manifest and the version information.
set -euo pipefail
processor=$1 oxlib=$2 vfsunpack=$3 window=${4:-}
case "$processor" in
  x86) objdump=i686-w64-mingw32-objdump format="pei-i386" ;;
  *) objdump=x86_64-w64-mingw32-objdump format="pei-x86-64" ;;
esac

status=0
fail() { echo "$*" >&2; status=1; }

for file in "$oxlib" "$vfsunpack" ${window:+"$window"}; do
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

if [ -n "$window" ]; then
  name=$(basename "$window")
  headers=$("$objdump" -p "$window")
  grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || fail "$name is not a program of the graphical subsystem"
  needed=$(sed -n 's/^\s*DLL Name: //p' <<<"$headers" | LC_ALL=C sort | tr '\n' ' ')
  [ "$needed" = "COMCTL32.DLL COMDLG32.DLL GDI32.dll KERNEL32.dll Oxlib.dll SHELL32.dll USER32.dll msvcrt.dll ntdll.dll " ] ||
    fail "$name needs: $needed"
  # The resource names are stored as UTF-16 text, the manifest as it was written.
  wide=$(strings -el "$window")
  grep -qx MAINICON <<<"$wide" || fail "$name carries no icon MAINICON"
  grep -qx VS_VERSION_INFO <<<"$wide" || fail "$name carries no version information"
  grep -qx 'Brimvale VFS Unpacker' <<<"$wide" || fail "$name has no file description"
  narrow=$(strings "$window")
  grep -q 'name="Microsoft.Windows.Common-Controls" version="6.0.0.0"' <<<"$narrow" ||
    fail "$name carries no manifest asking for the common controls version 6"
fi

[ "$status" = 0 ] && echo "$format: Oxlib.dll exports GetHash; vfsunpack.exe and ${window:+$(basename "$window") }checked"
exit "$status"
