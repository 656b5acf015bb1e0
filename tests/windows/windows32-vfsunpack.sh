#!/usr/bin/env bash
# vfsunpack.exe of the 32-bit build end to end: hash, pack a small tree, list the archive and
# extract it again, the tree coming back byte for byte.
#
#   windows32-vfsunpack.sh RUNNER VFSUNPACK_EXE SCRATCH
set -euo pipefail
run="$(realpath "$1")" exe="$(realpath "$2")" scratch="$3"
rm -rf "$scratch" && mkdir -p "$scratch/tree/textures" "$scratch/tree/sounds"
cd "$scratch"
printf 'hello from a 32-bit process\n' > tree/readme.txt
head -c 100000 /dev/urandom > tree/textures/stone.dds
: > tree/sounds/empty.ogg
printf 'readme.txt\ntextures/stone.dds\nsounds/empty.ogg\n' > names.list

vfs() { echo "\$ vfsunpack.exe $*"; "$run" "$exe" "$@" | tr -d '\r' | tee out.txt; }
expect() { diff <(printf '%s\n' "$@") out.txt || { echo "unexpected output above"; exit 1; }; }

vfs --version
vfs hash a
expect E40C292C
vfs pack tree new.vfs --names names.list
vfs list new.vfs --names names.list
expect $'readme.txt\t0000002C\t28' $'sounds/empty.ogg\t00000048\t0' $'textures/stone.dds\t00000048\t100000'
vfs extract new.vfs --names names.list --out out
diff -r tree out
echo "the extracted tree is the packed one"
