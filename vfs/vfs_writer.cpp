/*
 * Produces archives in two ways. LayOutVfs places planned entries back to back behind the table,
 * EncodeVfsTable turns header and records into bytes, and CopyBytes moves data between open files.
 * VfsWriter instead gathers records in memory through chained calls and works out offsets only
 * when asked, so its count, sizes and offsets may be set to disagree with the data it holds.
 */
#include "vfs_writer.h"

#include <algorithm>
#include <fstream>
#include <limits>
#include <memory>
#include <stdexcept>

#include "failure.h"
#include "name_hash.h"
#include "unpack.h"

namespace brimvale {

namespace {

constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();
// Large enough that the calls, not the copying, are what little time a buffer costs.
constexpr std::size_t kCopyBuffer = std::size_t{1} << 20;
constexpr std::uint64_t kStopSpan = std::uint64_t{64} << 20;

}  // namespace

void PutLe32(std::string &out, std::uint32_t value)
{
    // Lowest byte first: 0x0F11350D goes out as 0D 35 11 0F.
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

std::string EncodeVfsTable(std::uint32_t magic, std::int32_t entryCount, const std::vector<VfsEntry> &records)
{
    std::string out;
    out.reserve(VfsHeader::kSize + VfsEntry::kSize * records.size());
    PutLe32(out, magic);
    // The count is written as given, not checked against the records; a negative one keeps its
    // bits.
    PutLe32(out, static_cast<std::uint32_t>(entryCount));
    for (const VfsEntry &record : records) {
        PutLe32(out, record.NameHash);
        PutLe32(out, record.Size);
        PutLe32(out, record.Offset);
    }
    return out;
}

std::uint64_t PackedVfsSize(const std::vector<PlannedEntry> &entries)
{
    // Summed in 64 bits, so a plan too large for 32-bit offsets still gets its true size. Entries
    // of 10 and 5 bytes give 8 + 24 + 15 = 47.
    std::uint64_t at = VfsHeader::kSize + std::uint64_t{VfsEntry::kSize} * entries.size();
    for (const PlannedEntry &entry : entries)
        at += entry.size;
    return at;
}

std::optional<std::vector<VfsEntry>> LayOutVfs(const std::vector<PlannedEntry> &entries)
{
    // The count is signed: a table of more records would read as empty.
    if (entries.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    std::vector<VfsEntry> records;
    records.reserve(entries.size());
    std::uint64_t at = VfsHeader::kSize + std::uint64_t{VfsEntry::kSize} * entries.size();
    for (const PlannedEntry &entry : entries) {
        // An empty entry reads nothing, but its offset is stored all the same and must fit.
        if (at > kMost32 || entry.size > kMost32)
            return std::nullopt;
        // With sizes 10 and 5 the table ends at 32, so the offsets are 32 and 42. An empty entry
        // shares its offset with the one after it.
        records.push_back({entry.hash, static_cast<std::uint32_t>(entry.size), static_cast<std::uint32_t>(at)});
        at += entry.size;
    }
    return records;
}

void CopyBytes(platform::File &target, std::uint64_t to, platform::File &source, std::uint64_t from,
               std::uint64_t size, const std::function<bool()> &stop)
{
    source.seek(from);
    target.seek(to);
    std::uint64_t remaining = size;
    // Between spans of a long copy the stop request is looked at: a stop comes within a moment.
    std::uint64_t nextLook = kStopSpan;
    // A finished copy is never abandoned, so one of 64 MiB or less does not ask at all; one of 65
    // MiB asks once, after 64.
    const auto lookForStop = [&] {
        if (remaining == 0 || size - remaining < nextLook)
            return;
        nextLook = size - remaining + kStopSpan;
        if (stop && stop())
            throw RunStopped();
    };
    // The system copies without the bytes passing through here for as long as it can; what it
    // leaves goes through the buffer, which also tells a short source from a refused write.
    while (remaining > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kCopyBuffer));
        const std::size_t copied = target.copyFrom(source, n);
        remaining -= copied;
        // A short count, even 0, hands the rest to the loop below. That loop does not seek, so
        // both files must stand just past the bytes already copied.
        if (copied < n)
            break;
        lookForStop();
    }
    if (remaining == 0)
        return;
    // Something is left here, so the buffer is never empty, and a small rest gets a small buffer.
    const std::size_t bufferSize = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kCopyBuffer));
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (remaining > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, bufferSize));
        if (source.read(buffer.get(), n) != n)
            throw Failure::StreamRead(platform::ErrorTextOf(source));
        if (target.write(buffer.get(), n) != n)
            throw Failure::StreamWrite(platform::ErrorTextOf(target));
        remaining -= n;
        lookForStop();
    }
}

VfsWriter &VfsWriter::add(std::uint32_t hash, std::string data)
{
    // The size is taken before the data moves away, as braces evaluate left to right. No offset
    // means that offsetOf works it out later.
    m_records.push_back({hash, static_cast<std::uint32_t>(data.size()), std::nullopt, std::move(data)});
    return *this;
}

VfsWriter &VfsWriter::add(const std::string &name, std::string data)
{
    return add(HashName(name), std::move(data));
}

VfsWriter &VfsWriter::addRecord(std::uint32_t hash, std::uint32_t size, std::uint32_t offset)
{
    // Carries no data, so the size and offset may point at bytes the archive does not hold, and
    // later entries do not shift.
    m_records.push_back({hash, size, offset, std::string()});
    return *this;
}

VfsWriter &VfsWriter::entryCount(std::int32_t count)
{
    m_entryCount = count;
    return *this;
}

std::uint32_t VfsWriter::offsetOf(std::size_t index) const
{
    // An index past the last record throws std::out_of_range.
    const Record &record = m_records.at(index);
    if (record.offset)
        return *record.offset;
    // Data starts behind the whole table, and records with a fixed offset take no room. For 3
    // bytes added, one addRecord, then another add, the table ends at 8 + 36 = 44 and the third
    // record lies at 47.
    std::uint64_t at = VfsHeader::kSize + VfsEntry::kSize * m_records.size();
    for (std::size_t i = 0; i < index; ++i) {
        if (!m_records[i].offset)
            at += m_records[i].data.size();
    }
    return static_cast<std::uint32_t>(at);
}

std::string VfsWriter::bytes() const
{
    std::vector<VfsEntry> records;
    records.reserve(m_records.size());
    for (std::size_t i = 0; i < m_records.size(); ++i)
        records.push_back({m_records[i].hash, m_records[i].size, offsetOf(i)});
    std::string out =
        EncodeVfsTable(m_magic, m_entryCount.value_or(static_cast<std::int32_t>(m_records.size())), records);
    // The data follows in the order it was added, which the offsets from offsetOf rely on.
    for (const Record &record : m_records)
        out += record.data;
    return out;
}

void VfsWriter::writeTo(const std::string &path) const
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string data = bytes();
    file.write(data.data(), static_cast<std::streamsize>(data.size()));
    // This also catches a file that could not be opened, since the stream stays failed through the
    // write.
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

}  // namespace brimvale
