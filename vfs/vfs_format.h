// The archive layout: an 8-byte header, then a table of 12-byte records, all fields 32-bit
// little-endian; entry data lies wherever the records point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform.h"

namespace brimvale {

inline constexpr std::uint32_t kVfsMagic = 0x0F11350Du;          // on disk: 0D 35 11 0F
inline constexpr std::uint32_t kVfsMagicReversed = 0x0D35110Fu;  // on disk: 0F 11 35 0D

struct VfsHeader {
    std::uint32_t Magic = 0;
    std::int32_t EntryCount = 0;  // 0 or below: an empty table

    static constexpr std::size_t kSize = 8;
    static constexpr std::size_t kMagicAt = 0;
    static constexpr std::size_t kEntryCountAt = 4;
};

struct VfsEntry {
    std::uint32_t NameHash = 0;
    std::uint32_t Size = 0;    // bytes, up to 4 GiB - 1
    std::uint32_t Offset = 0;  // from the first byte of the archive, up to 4 GiB - 1

    static constexpr std::size_t kSize = 12;
    static constexpr std::size_t kNameHashAt = 0;
    static constexpr std::size_t kSizeAt = 4;
    static constexpr std::size_t kOffsetAt = 8;
};

static_assert(VfsEntry::kOffsetAt + 4 == VfsEntry::kSize, "a record is three 32-bit fields");
static_assert(VfsHeader::kEntryCountAt + 4 == VfsHeader::kSize, "the header is two 32-bit fields");

// Moves the archive to offset 0 and reads the header; the archive then stands at the first
// record. Nothing when the file is shorter than a header, which no archive is. Throws Failure
// "Stream read error" when the header cannot be read.
std::optional<VfsHeader> ReadVfsHeader(platform::File &archive);

// True exactly for the two accepted magic values. Either way every field is little-endian.
bool IsVfsMagic(std::uint32_t magic);

// The fields of one record from its 12 bytes as stored.
VfsEntry DecodeVfsEntry(const unsigned char *record);

// Reads the record at the archive's position and moves past it. Throws Failure "Stream read
// error" when the file ends inside the record.
VfsEntry ReadVfsEntry(platform::File &archive);

}  // namespace brimvale
