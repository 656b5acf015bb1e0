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

# Offsets of 2-4 GiB, through the 32-bit run-time's file calls: a sparse archive whose entries
# lie past 2 GiB, past 3 GiB and in the last bytes below 4 GiB.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8 & 255)))\\x$(printf %02x $(($1 >> 16 & 255)))\\x$(printf %02x $(($1 >> 24 & 255)))"; }
names=(low.txt past2g.txt past3g.txt near4g.txt)
# The table ends at 8 + 4 * 12 = 56.
offsets=(56 $((0x80000100)) $((0xC0000000)) $((0xFFFFFFF0)))
echo "\$ vfsunpack.exe hash ${names[*]}"
mapfile -t hashes < <("$run" "$exe" hash "${names[@]}" | tr -d '\r')
printf '%s\n' "${hashes[@]}"
{
  le32 $((0x0F11350D)); le32 4
  for i in 0 1 2 3; do le32 $((16#${hashes[$i]})); le32 16; le32 "${offsets[$i]}"; done
} > far.vfs
truncate -s $((0x100000000)) far.vfs
for i in 0 1 2 3; do
  printf '%-15s\n' "${names[$i]}" | dd of=far.vfs bs=1 seek="${offsets[$i]}" conv=notrunc status=none
done
printf '%s\n' "${names[@]}" > far.list
vfs list far.vfs --names far.list
expect $'low.txt\t00000038\t16' $'past2g.txt\t80000100\t16' $'past3g.txt\tC0000000\t16' $'near4g.txt\tFFFFFFF0\t16'
vfs extract far.vfs --names far.list --out far
for n in "${names[@]}"; do
  [ "$(cat "far/$n")" = "$(printf '%-15s' "$n")" ] || { echo "far/$n holds the wrong bytes"; exit 1; }
done
echo "the entries past 2 GiB came out whole"

# A header count whose table size, count times 12, overflows 32 bits (0x15555556 * 12 is
# 0x100000008): the file ends inside the table after two records, and a 32-bit size_t must not
# take the table for 8 bytes.
{ le32 $((0x0F11350D)); le32 $((0x15555556)); le32 $((0x12345678)); le32 4; le32 32; le32 $((0x9ABCDEF0)); le32 4; le32 36; printf 'abcdefgh'; } > count.vfs
vfs info count.vfs --names names.list
grep -qx '  entries          2 (the header says 357913942; the file ends inside the table)' out.txt ||
  { echo "info: unexpected count above"; exit 1; }
echo "\$ vfsunpack.exe list count.vfs --names names.list"
if "$run" "$exe" list count.vfs --names names.list > out.txt 2>&1; then echo "list: exit 0, not a failure"; exit 1; fi
tr -d '\r' < out.txt > out2.txt && mv out2.txt out.txt && cat out.txt
expect $'__Unknown/12345678\t00000020\t4' $'__Unknown/9ABCDEF0\t00000024\t4' 'vfsunpack: Stream read error.'

# A names list of ten million lines (350 MB), in the 2 GiB that a 32-bit process has.
awk 'BEGIN { for (i = 0; i < 10000000; i++) printf "textures/terrain/file_%08d.dds\n", i }' > big.list
cat names.list >> big.list
vfs list new.vfs --names big.list
expect $'readme.txt\t0000002C\t28' $'sounds/empty.ogg\t00000048\t0' $'textures/stone.dds\t00000048\t100000'
rm big.list
