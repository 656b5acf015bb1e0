#!/usr/bin/env bash
# The Linux vfsunpack and the Windows vfsunpack.exe (under Wine) unpack one archive into trees
# that are the same, byte for byte, and list it alike.
set -euo pipefail
linux=$1 wine_run=$2 windows=$3 make_archive=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$wine_run" "$make_archive" "$work/tree.vfs" "$work/names.list"

"$linux" extract "$work/tree.vfs" --names "$work/names.list" --out "$work/linux" > "$work/linux.out"
"$wine_run" "$windows" extract "$work/tree.vfs" --names "$work/names.list" --out "$work/windows" > "$work/windows.out"

status=0
(cd "$work/linux" && find . | sort) > "$work/linux.files"
(cd "$work/windows" && find . | sort) > "$work/windows.files"
if ! diff -u "$work/linux.files" "$work/windows.files"; then
  echo "the two trees hold different files and folders" >&2
  status=1
fi
if ! diff -r "$work/linux" "$work/windows"; then
  echo "the two trees differ in content" >&2
  status=1
fi
if [ "$(wc -l < "$work/linux.files")" -lt 10 ]; then
  echo "the trees are smaller than the archive" >&2
  status=1
fi

# The same report, but for Windows' CR LF line ends.
"$linux" list "$work/tree.vfs" --names "$work/names.list" > "$work/linux.list"
"$wine_run" "$windows" list "$work/tree.vfs" --names "$work/names.list" | tr -d '\r' > "$work/windows.list"
if ! diff -u "$work/linux.list" "$work/windows.list"; then
  echo "the two listings differ" >&2
  status=1
fi
[ "$status" = 0 ] && echo "same tree: $(wc -l < "$work/linux.files") paths, $(du -sb "$work/linux" | cut -f1) bytes"
exit "$status"
