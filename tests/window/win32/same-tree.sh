#!/usr/bin/env bash
# The Win32 window program (64-bit, under Wine) unpacks an archive through File > Open, the path
# typed into the real open dialog, into the same tree, byte for byte, as the Linux vfsunpack and,
# when the Linux build has it, the Linux window program (Qt, headless).
#
#   same-tree.sh LINUX_BIN WINE_RUN WINE_GUI_RUN DRIVER PROGRAM OXLIB MAKE_TREE_ARCHIVE
set -euo pipefail
linux_bin=$1 wine_run=$2 wine_gui_run=$3 driver=$4 program=$5 oxlib=$6 make_archive=$7

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program/Projects" "$work/windows" "$work/qt"
"$wine_run" "$make_archive" "$work/tree.vfs" "$work/program/Projects/FileNames.list"

# The window program reads the names list beside it, and writes the tree beside the archive.
cp "$program" "$oxlib" "$work/program/"
cp "$work/tree.vfs" "$work/windows/tree.vfs"
"$wine_gui_run" "$driver" unpack "$(windows_path "$work/program/$(basename "$program")")" \
  "$(windows_path "$work/windows/tree.vfs")" 2> >(grep -v '^wine: Read access denied' >&2) | tr -d '\r' \
  > "$work/windows.out"
status=0
grep -qx 'box Information: VFS Archive Successfully Unpacked.' "$work/windows.out" || {
  echo "the window program's run did not end in success:" >&2
  cat "$work/windows.out" >&2
  status=1
}

"$linux_bin/vfsunpack" extract "$work/tree.vfs" --names "$work/program/Projects/FileNames.list" \
  --out "$work/linux" > /dev/null
trees=("$work/windows/tree")
if [ -x "$linux_bin/brimvale-gui-driver" ]; then
  cp "$work/tree.vfs" "$work/qt/tree.vfs"
  QT_QPA_PLATFORM=offscreen "$linux_bin/brimvale-gui-driver" unpack "$work/qt/tree.vfs" "$work/program" \
    > "$work/qt.out" 2>&1
  grep -q 'VFS Archive Successfully Unpacked.' "$work/qt.out" || {
    echo "the Linux window program's run did not end in success:" >&2
    cat "$work/qt.out" >&2
    status=1
  }
  trees+=("$work/qt/tree")
fi

(cd "$work/linux" && find . | sort) > "$work/linux.files"
for tree in "${trees[@]}"; do
  (cd "$tree" && find . | sort) > "$work/other.files"
  if ! diff -u "$work/linux.files" "$work/other.files"; then
    echo "${tree#"$work/"} and vfsunpack's tree hold different files and folders" >&2
    status=1
  fi
  if ! diff -r "$work/linux" "$tree"; then
    echo "${tree#"$work/"} and vfsunpack's tree differ in content" >&2
    status=1
  fi
done
if [ "$(wc -l < "$work/linux.files")" -lt 10 ]; then
  echo "the trees are smaller than the archive" >&2
  status=1
fi
[ "$status" = 0 ] && echo "same tree from the Win32 window$([ ${#trees[@]} -gt 1 ] && echo ", the Qt window") and vfsunpack: $(wc -l < "$work/linux.files") paths, $(du -sb "$work/linux" | cut -f1) bytes"
exit "$status"
