#!/usr/bin/env bash
# The 32-bit window program started once with an archive, as Explorer starts it when a user
# opens one: it must come up on a display, unpack the archive into the folder beside it and say
# so in its box; the tree it writes must be the one vfsunpack.exe writes from the same archive.
#
#   windows32-window.sh RUNNER WINDOW_EXE VFSUNPACK_EXE SCRATCH
#
# Wine makes no windows without an X display, so the run has a virtual one of its own (Xvfb),
# and a Wine server of its own that is ended with it.
set -euo pipefail
run="$(realpath "$1")" exe="$(realpath "$2")" vfsunpack="$(realpath "$3")" scratch="$4"
rm -rf "$scratch" && mkdir -p "$scratch/tree/sub"
cd "$scratch"
scratch="$PWD"

xvfb="" program=""
finish() {
  VFS_WINDOWS32_DISPLAY="" "$run" --wineserver -k >/dev/null 2>&1 || true
  [ -n "$program" ] && wait "$program" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -f "$scratch/display"
}
trap finish EXIT

printf 'started\n' > tree/readme.txt
head -c 70000 /dev/urandom > tree/sub/data.bin
"$run" "$vfsunpack" pack tree "data 1.vfs" >/dev/null
# The window takes its names from the list beside the program, as vfsunpack.exe does by default.
"$run" "$vfsunpack" extract "data 1.vfs" --out cli >/dev/null

# Xvfb picks a free display and names it once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 200); do
  [ -s "$scratch/display" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start"; exit 1; }
  sleep 0.05
done
[ -s "$scratch/display" ] || { echo "Xvfb gave no display"; exit 1; }
display=":$(head -n1 "$scratch/display")"

echo "\$ brimvale-vfs-unpacker.exe \"data 1.vfs\" (display $display)"
VFS_WINDOWS32_DISPLAY="$display" "$run" "$exe" "data 1.vfs" > window.log 2>&1 &
program=$!
start=$SECONDS
shown=""
# Emulated, the first window of a new Wine server takes a while; waiting on the screen, not on
# a clock, keeps this true on a loaded machine.
while [ $((SECONDS - start)) -lt 900 ]; do
  if xwininfo -display "$display" -root -tree 2>/dev/null | grep -q '"Information"'; then
    shown=yes
    break
  fi
  kill -0 "$program" 2>/dev/null || break
  sleep 1
done
[ -n "$shown" ] || { echo "no \"Information\" box came up within $((SECONDS - start)) s"; cat window.log; exit 1; }
echo "the window came up and showed its box after $((SECONDS - start)) s"
xwininfo -display "$display" -root -tree | grep -E '"(Information|Brimvale[^"]*|data 1[^"]*)"' || true
diff -r cli "data 1"
echo "the window wrote the tree that vfsunpack.exe writes"
