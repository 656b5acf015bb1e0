// Writing archives: the header and table as stored, the layout of a packed archive (the table
// right behind the header, the data in table order with no gaps), the copying of an entry's
// bytes into place, and a builder of small archives held in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform.h"
#include "vfs_format.h"

namespace brimvale {

// Appends `value` as its 4 little-endian bytes, whatever the host's order.
void PutLe32(std::string &out, std::uint32_t value);

// The header and the table as they are stored: `entryCount` in the header (usually the number
// of records, but any value can be written), then every record.
std::string EncodeVfsTable(std::uint32_t magic, std::int32_t entryCount, const std::vector<VfsEntry> &records);

// An entry to lay out: the hash its record carries and the number of its bytes.
struct PlannedEntry {
    std::uint32_t hash = 0;
    std::uint64_t size = 0;
};

// The records of an archive whose data follows the table with no gaps, in table order. Nothing
// when the entries do not fit the format: more of them than the header's count can say, or an
// offset or a size beyond 32 bits.
std::optional<std::vector<VfsEntry>> LayOutVfs(const std::vector<PlannedEntry> &entries);

// The length of the archive that LayOutVfs gives for these entries: header, table and data.
std::uint64_t PackedVfsSize(const std::vector<PlannedEntry> &entries);

// Copies `size` bytes of `source` from `from` into `target` at `to`, inside the system where it
// can, through a buffer of its own where it cannot. Throws Failure "Stream read error" when the
// source holds fewer bytes, "Stream write error" when the target does not take them all, with the
// system's reason as their context (none for a source that simply ended). `stop`, when set, is
// asked between spans of 64 MiB of a long copy; true throws RunStopped.
void CopyBytes(platform::File &target, std::uint64_t to, platform::File &source, std::uint64_t from,
               std::uint64_t size, const std::function<bool()> &stop = {});

// A small archive in memory, for tests, the fuzzing corpus and the sample: header, table, then
// the data of every entry that carries some, in the order added.
class VfsWriter {
public:
    explicit VfsWriter(std::uint32_t magic = kVfsMagic) : m_magic(magic) {}

    // An entry whose bytes follow the table; by name, the name's hash from the hash library.
    VfsWriter &add(std::uint32_t hash, std::string data);
    VfsWriter &add(const std::string &name, std::string data);
    // A record only, with any size and offset.
    VfsWriter &addRecord(std::uint32_t hash, std::uint32_t size, std::uint32_t offset);
    // The count written in the header, when it is not the number of records.
    VfsWriter &entryCount(std::int32_t count);

    // The offset at which the data of record `index` lands.
    std::uint32_t offsetOf(std::size_t index) const;
    std::string bytes() const;
    // Writes the archive to `path`, replacing what is there. Throws std::runtime_error.
    void writeTo(const std::string &path) const;

    static void put(std::string &out, std::uint32_t value) { PutLe32(out, value); }

private:
    struct Record {
        std::uint32_t hash;
        std::uint32_t size;
        std::optional<std::uint32_t> offset;
        std::string data;
    };
    std::uint32_t m_magic;
    std::optional<std::int32_t> m_entryCount;
    std::vector<Record> m_records;
};

}  // namespace brimvale
