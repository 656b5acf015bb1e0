#!/usr/bin/env bash
# The 32-bit Windows programs as shipped, run for real: the core test programs of the 32-bit
# build and vfsunpack.exe end to end, under 32-bit Wine in an emulated i386 world of their own
# (tools/windows32-root.sh), each step timed.
#
#   tests/windows/windows32.sh BUILD_DIR ROOT
#
# BUILD_DIR is the 32-bit build (build-windows); ROOT the folder of the emulated world, made on
# first use (about 3 GB). Exit status 0 when everything passed, or when this machine cannot
# run it at all (then it says why); 1 when a step failed.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$(cd "$here/../.." && pwd)"
build="$(cd "${1:?usage: $0 BUILD_DIR ROOT}" && pwd)"
root="${2:?usage: $0 BUILD_DIR ROOT}"
bin="$build/bin"

skip() { echo "test-windows32: SKIPPED: $*"; exit 0; }
[ "$(uname -s)/$(uname -m)" = Linux/x86_64 ] || skip "needs an x86-64 Linux machine, this is $(uname -sm)"
[ "$(id -u)" = 0 ] || skip "needs root (debootstrap, chroot, binfmt_misc); run it as root"
case "$build/" in "$src/"*) ;; *) skip "$build is outside the source tree, which alone the emulated world sees" ;; esac

mkdir -p "$root"
"$src/tools/windows32-root.sh" "$root" || { echo "test-windows32: the emulated world could not be made"; exit 1; }
export VFS_WINDOWS32_ROOT="$root"
run="$here/wine32-run"

failed=0
results=()
# step NAME COMMAND...: runs it, times it, and keeps its output in the scratch folder.
scratch="$build/windows32"
rm -rf "$scratch" && mkdir -p "$scratch"
step() {
  local name=$1; shift
  local start=$SECONDS
  if timeout 3600 "$@" > "$scratch/$name.log" 2>&1; then
    results+=("PASS  $name  $((SECONDS - start)) s")
  else
    results+=("FAIL  $name  $((SECONDS - start)) s (exit $?; log: $scratch/$name.log)")
    failed=1
  fi
}

start=$SECONDS
step prefix "$run" cmd /c exit
"$run" --wineserver -p
for t in names_test platform_test vfs_test gui_steps_test; do
  [ -f "$bin/$t.exe" ] && step "$t" "$run" "$bin/$t.exe"
done
step vfsunpack-e2e "$here/windows32-vfsunpack.sh" "$run" "$bin/vfsunpack.exe" "$scratch/e2e"

"$run" --wineserver -k
# Last, with a display and a Wine server of its own.
[ -f "$bin/brimvale-vfs-unpacker.exe" ] &&
  step window "$here/windows32-window.sh" "$run" "$bin/brimvale-vfs-unpacker.exe" "$bin/vfsunpack.exe" "$scratch/window"
printf '%s\n' "${results[@]}"
echo "test-windows32: $((SECONDS - start)) s in all"
exit $failed
