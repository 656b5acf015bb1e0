#!/usr/bin/env bash
# Takes the README's picture of the Win32 main window after a run, under 64-bit Wine on a virtual
# display (tests/window/win32/wine-gui-run): brimvale-win32-driver starts the window program,
# unpacks a copy of the sample archive through File > Open (the path typed into the real open
# dialog, the success box answered), types a name into the hash field and saves what the screen
# shows of the window, frame included, as a BMP file; python3 turns it into a PNG.
#
#   tools/screenshot-windows.sh [BUILD_DIR] [OUTPUT]   (defaults: build-windows-x64 docs/screenshot-windows.png)
#
# BUILD_DIR is a build of the windows-x64 preset (`make windows`); it needs xvfb and fonts-wine
# (`make deps-windows-test`).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build-windows-x64}" && pwd)
output=${2:-$root/docs/screenshot-windows.png}
bin=$build/bin
for file in brimvale-vfs-unpacker.exe Oxlib.dll brimvale-win32-driver.exe sample/data.vfs Projects/FileNames.list; do
  if [ ! -e "$bin/$file" ]; then
    echo "screenshot-windows: $bin/$file is missing; build first (make windows)" >&2
    exit 1
  fi
done

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/program/Projects" "$work/sample"
cp "$bin/brimvale-vfs-unpacker.exe" "$bin/Oxlib.dll" "$work/program/"
cp "$bin/Projects/FileNames.list" "$work/program/Projects/"
cp "$bin/sample/data.vfs" "$work/sample/data.vfs"

"$root/tests/window/win32/wine-gui-run" "$bin/brimvale-win32-driver.exe" show \
  "$(windows_path "$work/program/brimvale-vfs-unpacker.exe")" "$(windows_path "$work/sample/data.vfs")" \
  "textures/a.dds" "$(windows_path "$work/window.bmp")" 2> >(grep -v '^wine: Read access denied' >&2) | tr -d '\r'

mkdir -p "$(dirname "$output")"
python3 - "$work/window.bmp" "$output" <<'PY'
# A bottom-up 24-bit BMP file to an 8-bit RGB PNG file.
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height, _, bits = struct.unpack_from("<iiHH", data, 18)
assert bits == 24 and height > 0, "a bottom-up 24-bit BMP file is expected"
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height - 1, -1, -1):
    row = data[offset + y * stride: offset + y * stride + width * 3]
    rgb = bytearray(row)
    rgb[0::3], rgb[2::3] = row[2::3], row[0::3]  # BGR to RGB
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b"")
open(sys.argv[2], "wb").write(png)
print("wrote %s (%dx%d)" % (sys.argv[2], width, height))
PY
