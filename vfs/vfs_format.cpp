/*
 * Turns stored bytes into header and record fields, assembled byte by byte so that neither host
 * byte order nor struct padding matters. The header is read from offset 0 wherever the archive
 * stood; ReadVfsEntry reads on from the current position, so the header or an earlier record must
 * come first.
 */
#include "vfs_format.h"

#include "failure.h"

namespace brimvale {

namespace {

// Little-endian whatever the host's order.
std::uint32_t Le32(const unsigned char *p)
{
    // Each byte is widened before its shift: as an int, a top byte of 0x80 or more would run into
    // the sign bit.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::optional<VfsHeader> ReadVfsHeader(platform::File &archive)
{
    unsigned char bytes[VfsHeader::kSize];
    archive.seek(0);
    if (archive.read(bytes, sizeof bytes) != sizeof bytes) {
        // A file too short to hold a header is no archive; one that cannot be read is a failure.
        if (archive.readFailed())
            throw Failure::StreamRead();
        return std::nullopt;
    }
    VfsHeader header;
    header.Magic = Le32(bytes + VfsHeader::kMagicAt);
    // Stored bytes FF FF FF FF give -1, which counts as an empty table.
    header.EntryCount = static_cast<std::int32_t>(Le32(bytes + VfsHeader::kEntryCountAt));
    return header;
}

bool IsVfsMagic(std::uint32_t magic)
{
    return magic == kVfsMagic || magic == kVfsMagicReversed;
}

VfsEntry DecodeVfsEntry(const unsigned char *record)
{
    VfsEntry entry;
    entry.NameHash = Le32(record + VfsEntry::kNameHashAt);
    entry.Size = Le32(record + VfsEntry::kSizeAt);
    entry.Offset = Le32(record + VfsEntry::kOffsetAt);
    return entry;
}

VfsEntry ReadVfsEntry(platform::File &archive)
{
    unsigned char bytes[VfsEntry::kSize];
    if (archive.read(bytes, sizeof bytes) != sizeof bytes)
        throw Failure::StreamRead();
    return DecodeVfsEntry(bytes);
}

}  // namespace brimvale
