#!/usr/bin/env bash
# Makes the world in which the 32-bit Windows programs run on an x86-64 Linux machine whose kernel
# may refuse 32-bit code: a Debian root of its own (amd64, with i386 added inside it) holding
# 64-bit and 32-bit Wine and a qemu recent enough to emulate 32-bit Wine, and a binfmt_misc entry
# that hands i386 programs to that qemu. The machine's own packages, its dpkg architectures and
# its Wine are left as they are; everything else lives below ROOT.
#
#   tools/windows32-root.sh ROOT     (as root; does what is missing, so it may run again)
#
# Why qemu from bookworm-backports: 32-bit Wine (Debian builds it without its preloader) keeps
# its address space free with mmap(MAP_FIXED_NOREPLACE) and halves the range on every refusal.
# qemu 7.2, bookworm's own, does not know that flag and places each mapping elsewhere, so Wine
# cuts some 3 GiB into 64 KiB pieces, one mmap each, before every process starts: a prefix was
# not made in half an hour. qemu 8.1 and later know the flag and reserve the whole 4 GiB for a
# 32-bit guest themselves (no QEMU_RESERVED_VA needed); the prefix is then made in about a minute.
set -euo pipefail

root="${1:?usage: $0 ROOT}"
suite=bookworm
mirror="${DEBIAN_MIRROR:-http://deb.debian.org/debian}"
binfmt=/proc/sys/fs/binfmt_misc
# Our own entry name, so that an entry of the machine's (a qemu-user-binfmt package) is never
# replaced or removed.
entry=brimvale-i386

if [ "$(id -u)" != 0 ]; then
  echo "$0: must run as root (debootstrap, chroot, binfmt_misc)" >&2
  exit 1
fi
if [ "$(uname -m)" != x86_64 ]; then
  echo "$0: made for x86-64 machines; this one is $(uname -m)" >&2
  exit 1
fi
mkdir -p "$root"
root="$(cd "$root" && pwd)"

need=""
command -v debootstrap >/dev/null || need="$need debootstrap"
command -v unshare >/dev/null || need="$need util-linux"
if [ -n "$need" ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $need
fi

in_root() {
  # A mount namespace of its own: /proc and /dev are mounted for the command and vanish with it.
  unshare --mount --propagation private --fork -- /bin/sh -c '
    root=$1; shift
    mount -t proc proc "$root/proc" && mount --rbind /dev "$root/dev" &&
    exec chroot "$root" /usr/bin/env PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive "$@"
  ' in_root "$root" "$@"
}

if [ ! -f "$root/.debootstrapped" ]; then
  echo "== debootstrap $suite (amd64) into $root"
  debootstrap --arch=amd64 --variant=minbase "$suite" "$root" "$mirror"
  touch "$root/.debootstrapped"
fi

if [ ! -f "$root/.wine-installed" ]; then
  echo "== i386 inside the root, Wine 32 and 64-bit, qemu from $suite-backports"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  echo "deb $mirror $suite-backports main" > "$root/etc/apt/sources.list.d/backports.list"
  in_root dpkg --add-architecture i386
  in_root apt-get update -qq
  in_root apt-get install -y -qq --no-install-recommends wine wine64 wine32:i386
  in_root apt-get install -y -qq --no-install-recommends -t "$suite-backports" qemu-user-static
  in_root apt-get clean
  touch "$root/.wine-installed"
fi

# The entry is registered even where an entry of the machine's exists: the newest entry is tried
# first, and that machine's qemu may be the slow one. A kernel that runs 32-bit code itself never
# asks binfmt_misc, so there the entry changes nothing.
[ -f "$binfmt/register" ] || mount -t binfmt_misc binfmt_misc "$binfmt"
if [ -f "$binfmt/$entry" ] && grep -qx "interpreter $root/usr/bin/qemu-i386" "$binfmt/$entry"; then
  echo "== i386 programs run: $(in_root /usr/lib/wine/wine --version)"
  exit 0
fi
[ -f "$binfmt/$entry" ] && echo -1 > "$binfmt/$entry"
# F: the kernel opens qemu now, so that it is found from inside the root as well.
printf '%s' ":$entry:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$root/usr/bin/qemu-i386:F" \
  > "$binfmt/register"
echo "== i386 programs go to $root/usr/bin/qemu-i386: $(in_root /usr/lib/wine/wine --version)"
