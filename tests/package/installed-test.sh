#!/usr/bin/env bash
# Takes the Debian package apart into a scratch root, as dpkg lays it out, and checks it there:
# its fields, every file it holds, vfsunpack run through its link on the PATH against the build's
# own vfsunpack, the archives' file type and the desktop entry that opens it, and the window
# program on a virtual display of its own: coming up with no box in the way (a box at start-up
# would mean it missed its names list), and started with an archive as a file manager starts it,
# unpacking it.
#
#   installed-test.sh PACKAGE_FOLDER BUILD_BIN VERSION
set -euo pipefail

made=$1 bin=$2 version=$3
fail() { echo "installed-test: $*" >&2; exit 1; }

debs=("$made"/*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || fail "expected one package in $made"
deb=${debs[0]}

work=$(mktemp -d)
work=$(cd "$work" && pwd -P)
program="" xvfb=""
cleanup() {
  if [ -n "$program" ]; then kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
# Nothing of the caller's reaches the programs: no library path, a scratch home.
unset LD_LIBRARY_PATH
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

root=$work/root
dpkg -x "$deb" "$root"
lib=usr/lib/brimvale-vfs-unpacker

# The fields: the version, and dependencies worked out from the programs (libc6 and Qt among
# them), with the one added by hand.
[ "$(dpkg-deb -f "$deb" Package)" = brimvale-vfs-unpacker ] || fail "package name: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "version: $(dpkg-deb -f "$deb" Version), not $version"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 (>=' 'libqt6widgets6 (>=' 'libstdc++6 (>=' qt6-qpa-plugins; do
  case "$depends" in *"$needed"*) ;; *) fail "Depends lacks $needed: $depends" ;; esac
done

# Every file, and nothing else: no test, benchmark or sample writer.
diff -u - <(cd "$root" && find . ! -type d -printf '%P' \( -type l -printf ' -> %l' -o -true \) -printf '\n' | sort) <<EOF ||
usr/bin/brimvale-vfs-unpacker -> ../lib/brimvale-vfs-unpacker/brimvale-vfs-unpacker
usr/bin/vfsunpack -> ../lib/brimvale-vfs-unpacker/vfsunpack
$lib/Projects/FileNames.list
$lib/brimvale-vfs-unpacker
$lib/libOxlib.so
$lib/vfsunpack
usr/share/applications/brimvale-vfs-unpacker.desktop
usr/share/bash-completion/completions/vfsunpack
usr/share/doc/brimvale-vfs-unpacker/changelog.gz
usr/share/doc/brimvale-vfs-unpacker/copyright
usr/share/fish/vendor_completions.d/vfsunpack.fish
usr/share/icons/hicolor/32x32/apps/brimvale-vfs-unpacker.png
usr/share/man/man1/brimvale-vfs-unpacker.1.gz
usr/share/man/man1/vfsunpack.1.gz
usr/share/mime/packages/brimvale-vfs-unpacker.xml
usr/share/zsh/vendor-completions/_vfsunpack
EOF
  fail "the package's files differ from the expected ones (above)"

# vfsunpack through its link: the hash library and the names list are the ones beside the
# program, and it lists and extracts the sample as the build's own program does.
vfsunpack=$root/usr/bin/vfsunpack
loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$vfsunpack")
[[ $loaded == *"libOxlib.so => $root/$lib/libOxlib.so "* ]] || fail "vfsunpack does not load the library beside it: $loaded"
# --version names the package's own version, as the package does.
[ "$("$vfsunpack" --version | head -n 1)" = "vfsunpack (Brimvale VFS Unpacker) $version" ] ||
  fail "--version: $("$vfsunpack" --version)"
sample=$bin/sample/data.vfs
"$vfsunpack" list "$sample" >"$work/installed.list" 2>"$work/installed.err"
[ ! -s "$work/installed.err" ] || fail "list warned: $(cat "$work/installed.err")"
"$bin/vfsunpack" list "$sample" >"$work/built.list"
diff -u "$work/built.list" "$work/installed.list" || fail "the installed vfsunpack lists the sample otherwise"
"$vfsunpack" extract "$sample" --out "$work/installed" >/dev/null
"$bin/vfsunpack" extract "$sample" --out "$work/built" >/dev/null
diff -r "$work/built" "$work/installed" || fail "the installed vfsunpack extracts the sample otherwise"

# The file type: the shared-mime-info file compiles, by the ending and by the magic number.
update-mime-database "$root/usr/share/mime" >"$work/mime.log" 2>&1 || fail "update-mime-database: $(cat "$work/mime.log")"
grep -qxF 'application/x-brimvale-vfs:*.vfs' <(cut -d: -f2- "$root/usr/share/mime/globs2") ||
  fail "no *.vfs in the compiled file types"
grep -qa 'application/x-brimvale-vfs' "$root/usr/share/mime/magic" || fail "no magic number in the compiled file types"
# The desktop entry opens that type: what a file manager starts for a double-clicked archive.
update-desktop-database "$root/usr/share/applications" >"$work/desktop.log" 2>&1 ||
  fail "update-desktop-database: $(cat "$work/desktop.log")"
grep -qxF 'application/x-brimvale-vfs=brimvale-vfs-unpacker.desktop;' "$root/usr/share/applications/mimeinfo.cache" ||
  fail "the desktop entry does not open archives: $(cat "$root/usr/share/applications/mimeinfo.cache")"

# The window program through its link, on a virtual display of its own: Xvfb names the display
# once it takes connections.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
until [ -s "$work/display" ]; do
  kill -0 "$xvfb" 2>/dev/null || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  sleep 0.1
done
export DISPLAY=:$(cat "$work/display")
# Waits until the program shows a window of the title given, and sets `shown` to its type: the
# main window is a normal window, a box a dialog (named first, with the normal type after it for
# window managers that know no dialogs).
wait_for_window() {
  local title=$1 id info until=$((SECONDS + 120))
  shown=""
  while [ -z "$shown" ]; do
    kill -0 "$program" 2>/dev/null || fail "the window program ended: $(cat "$work/window.log")"
    [ "$SECONDS" -lt "$until" ] || fail "no window titled '$title' came up: $(cat "$work/window.log")"
    for id in $(xwininfo -root -tree | awk -v title="\"$title\"" 'index($0, title) { print $1 }'); do
      info=$(xwininfo -id "$id") || continue
      [[ $info == *'Map State: IsViewable'* ]] || continue
      shown=$(xprop -id "$id" _NET_WM_WINDOW_TYPE) || shown=""
    done
    [ -n "$shown" ] || sleep 0.1
  done
}
# The program has no way out but its window's; the test ends it.
end_program() {
  local status=0
  kill -TERM "$program"
  wait "$program" || status=$?
  program=""
  [ "$status" = 143 ] || fail "the window program ended with $status, not by the SIGTERM sent: $(cat "$work/window.log")"
}

QT_QPA_PLATFORM=xcb "$root/usr/bin/brimvale-vfs-unpacker" >"$work/window.log" 2>&1 &
program=$!
wait_for_window "Brimvale VFS Unpacker"
case "$shown" in
  *_NET_WM_WINDOW_TYPE_DIALOG*) fail "a box came up instead of the main window" ;;
  *_NET_WM_WINDOW_TYPE_NORMAL*) ;;
  *) fail "the program's window is of no known type: $shown" ;;
esac
end_program

# Started as the desktop entry starts it for a double-clicked archive, the program unpacks it
# beside it, into the same tree as vfsunpack, and says so in its box.
mkdir -p "$work/opened"
cp "$sample" "$work/opened/data.vfs"
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/brimvale-vfs-unpacker.desktop")
[ "${exec_line% %f}" = brimvale-vfs-unpacker ] || fail "the desktop entry starts '$exec_line'"
QT_QPA_PLATFORM=xcb "$root/usr/bin/${exec_line% %f}" "$work/opened/data.vfs" >"$work/window.log" 2>&1 &
program=$!
wait_for_window "Information"
case "$shown" in
  *_NET_WM_WINDOW_TYPE_DIALOG*) ;;
  *) fail "the box that ends the run is no dialog: $shown" ;;
esac
diff -r "$work/built" "$work/opened/data" || fail "the window program started with the sample unpacks it otherwise"
end_program
echo "installed-test: $deb passed"
