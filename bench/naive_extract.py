#!/usr/bin/env python3
"""What a user would write without vfsunpack: usage: naive_extract.py ARCHIVE NAMES OUT"""
import os, struct, sys

def fnv1a(data):
    h = 0x811C9DC5
    for byte in data:
        h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h

archive, names_path, out = sys.argv[1:4]
names = {}
with open(names_path, "rb") as f:
    for line in f.read().split(b"\0")[0].splitlines():
        names.setdefault(fnv1a(line), line)
with open(archive, "rb") as vfs:
    magic, count = struct.unpack("<Ii", vfs.read(8))
    assert magic in (0x0F11350D, 0x0D35110F), "not a VFS archive"
    table = vfs.read(12 * max(count, 0))
    for name_hash, size, offset in struct.iter_unpack("<III", table):
        name = names.get(name_hash, b"__Unknown/%08X" % name_hash).replace(b"\\", b"/")
        path = os.path.join(os.fsencode(out), name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        vfs.seek(offset)
        with open(path, "wb") as f:
            while size > 0:
                chunk = vfs.read(min(size, 1 << 20))
                assert chunk, "entry runs past the end of the archive"
                f.write(chunk)
                size -= len(chunk)
