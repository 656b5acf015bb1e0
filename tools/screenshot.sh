#!/usr/bin/env bash
# Takes the README's picture of the main window after a run: starts the window program under
# Xvfb with a small window manager, unpacks a copy of the sample archive through File > Open
# (brimvale-gui-driver answers the open dialog and the success box through the program's own
# seams), types a name into the hash field, and captures the window with its frame.
#
#   tools/screenshot.sh [BUILD_DIR] [OUTPUT]      (defaults: build docs/screenshot.png)
#
# Needs the Debian packages xvfb, xauth, imagemagick and openbox; installs them when run as root.
set -euo pipefail

build=${1:-build}
output=${2:-docs/screenshot.png}
bin=$(cd "$build/bin" && pwd)
for file in brimvale-gui-driver sample/data.vfs Projects/FileNames.list; do
  if [ ! -e "$bin/$file" ]; then
    echo "screenshot: $bin/$file is missing; build first (make build)" >&2
    exit 1
  fi
done

packages="xvfb xauth imagemagick openbox"
missing=""
for package in $packages; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $package"
done
if [ -n "$missing" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "screenshot: missing Debian packages:$missing (sudo apt-get install$missing)" >&2
    exit 1
  fi
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/sample/data.vfs" "$work/data.vfs"
mkdir -p "$(dirname "$output")"
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")

# Runs inside the virtual display.
cat >"$work/take.sh" <<'INNER'
set -euo pipefail
bin=$1 work=$2 output=$3
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
sleep 1
coproc DRIVER { QT_QPA_PLATFORM=xcb "$bin/brimvale-gui-driver" show "$work/data.vfs" "$bin" "textures/a.dds" 2>/dev/null; }
window=""
while read -r word value <&"${DRIVER[0]}"; do
  if [ "$word" = window ]; then window=$value; break; fi
done
[ -n "$window" ] || { echo "screenshot: the window did not come up" >&2; exit 1; }
sleep 1  # let the window manager draw the frame
import -window "$window" -frame "$output"
exec {DRIVER[1]}>&-
wait "$DRIVER_PID" || true
kill "$wm" 2>/dev/null || true
INNER

xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$work/take.sh" "$bin" "$work" "$output"
echo "wrote $output ($(identify -format '%wx%h' "$output"))"
