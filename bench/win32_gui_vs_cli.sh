#!/usr/bin/env bash
# The Win32 window program against vfsunpack.exe, both under 64-bit Wine, on one archive of many
# small entries: each unpacks it REPEATS times, in turns, into the folder beside the archive,
# removed after every run; the wall-clock times, their medians and least values and the ratios
# are printed.
#
#   bench/win32_gui_vs_cli.sh [BUILD_DIR] [ENTRIES] [REPEATS]   (defaults: build-windows-x64 20000 5)
#
# BUILD_DIR is a build of the windows-x64 preset (`make windows`). Everything runs in one Wine
# session on a virtual display of its own (tests/window/win32/wine-gui-run): brimvale-win32-driver
# starts the window program, chooses File > Open, types the archive into the real open dialog and
# waits for the box that ends the run, as a user would; then it starts
# `vfsunpack.exe extract ARCHIVE --names LIST --quiet` with the same names list. A first untimed
# round checks that the two write the same tree. "window run" is the time from the dialog's OK to
# the box; "window process" is the whole program, from its start to its end, names list loaded
# and windows drawn; "vfsunpack.exe" is the whole process. The target is window run /
# vfsunpack.exe <= 1.5. On a busy machine the least times say more than the medians: other work
# only ever adds to a run. Not a test: the figures depend on the machine and on Wine.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-windows-x64}" && pwd)
entries=${2:-20000}
repeats=${3:-5}
bin=$build/bin
for file in brimvale-vfs-unpacker.exe vfsunpack.exe Oxlib.dll brimvale-win32-driver.exe; do
  if [ ! -f "$bin/$file" ]; then
    echo "win32_gui_vs_cli: $bin/$file is missing; build first (make windows)" >&2
    exit 1
  fi
done

# Wine sees the whole file system as drive Z:.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# On the build's disk, not in a memory file system: the files are written where a user's would be.
work=$(mktemp -d "$build/bench-win32.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program" "$work/archive"
cp "$bin/brimvale-vfs-unpacker.exe" "$bin/Oxlib.dll" "$work/program/"
run=$root/tests/window/win32/wine-gui-run

"$run" "$bin/brimvale-win32-driver.exe" make-archive "$(windows_path "$work/archive/data.vfs")" "$entries" \
  "$(windows_path "$work/program")" 2> >(grep -v "^wine: Read access denied" >&2)
echo "archive: $entries entries, $(stat -c %s "$work/archive/data.vfs") bytes; $repeats runs each, in turns"
"$run" "$bin/brimvale-win32-driver.exe" bench "$(windows_path "$work/program/brimvale-vfs-unpacker.exe")" \
  "$(windows_path "$bin/vfsunpack.exe")" "$(windows_path "$work/archive/data.vfs")" "$repeats" 2> >(grep -v "^wine: Read access denied" >&2) | tr -d '\r'

load=$(cut -d' ' -f1 /proc/loadavg)
if awk -v l="$load" -v n="$(nproc)" 'BEGIN { exit !(l > n) }'; then
  echo "warning: load average $load on $(nproc) cores; the figures are unsteady"
fi
