// Writes archives for tests, benchmarks and the sample: header, table, then the data of every
// entry that carries some, in the order added.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "name_hash.h"
#include "vfs_format.h"

namespace brimvale::testing {

class VfsWriter {
public:
    explicit VfsWriter(std::uint32_t magic = kVfsMagic) : m_magic(magic) {}

    // An entry whose bytes follow the table.
    VfsWriter &add(std::uint32_t hash, std::string data)
    {
        m_records.push_back({hash, static_cast<std::uint32_t>(data.size()), std::nullopt, std::move(data)});
        return *this;
    }
    VfsWriter &add(const std::string &name, std::string data) { return add(HashName(name), std::move(data)); }

    // A record only, with any size and offset.
    VfsWriter &addRecord(std::uint32_t hash, std::uint32_t size, std::uint32_t offset)
    {
        m_records.push_back({hash, size, offset, std::string()});
        return *this;
    }

    // The count written in the header, when it is not the number of records.
    VfsWriter &entryCount(std::int32_t count)
    {
        m_entryCount = count;
        return *this;
    }

    // The offset at which the data of record `index` lands.
    std::uint32_t offsetOf(std::size_t index) const
    {
        const Record &record = m_records.at(index);
        if (record.offset)
            return *record.offset;
        std::uint64_t at = VfsHeader::kSize + VfsEntry::kSize * m_records.size();
        for (std::size_t i = 0; i < index; ++i) {
            if (!m_records[i].offset)
                at += m_records[i].data.size();
        }
        return static_cast<std::uint32_t>(at);
    }

    std::string bytes() const
    {
        std::string out;
        put(out, m_magic);
        put(out, static_cast<std::uint32_t>(m_entryCount.value_or(static_cast<std::int32_t>(m_records.size()))));
        for (std::size_t i = 0; i < m_records.size(); ++i) {
            put(out, m_records[i].hash);
            put(out, m_records[i].size);
            put(out, offsetOf(i));
        }
        for (const Record &record : m_records)
            out += record.data;
        return out;
    }

    void writeTo(const std::string &path) const
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        const std::string data = bytes();
        file.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!file)
            throw std::runtime_error("cannot write " + path);
    }

    static void put(std::string &out, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFFu);
    }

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

}  // namespace brimvale::testing
