#!/usr/bin/env bash
# `make dist-windows` gives the zip of what a Windows user unpacks and runs: exactly the window
# program, vfsunpack.exe, Oxlib.dll, Projects\FileNames.list and README.txt, in one folder, the
# programs checked as shipped on the way (the target runs check-files.sh). Skipped where the zip
# tool is missing: only the zip needs it.
set -euo pipefail
cmake=$1 build=$2 zip=$3

if ! command -v zip >/dev/null; then
  echo "zip is missing (Debian: zip): skipped"
  exit 77
fi
"$cmake" --build "$build" --target dist
listing=$("$cmake" -E tar tf "$zip" | LC_ALL=C sort)
expected="brimvale-vfs-unpacker/
brimvale-vfs-unpacker/Oxlib.dll
brimvale-vfs-unpacker/Projects/
brimvale-vfs-unpacker/Projects/FileNames.list
brimvale-vfs-unpacker/README.txt
brimvale-vfs-unpacker/brimvale-vfs-unpacker.exe
brimvale-vfs-unpacker/vfsunpack.exe"
if [ "$listing" != "$expected" ]; then
  echo "the zip holds:" >&2
  echo "$listing" >&2
  exit 1
fi
echo "$(basename "$zip"): $(wc -c < "$zip") bytes, $(grep -vc '/$' <<<"$listing") files"
