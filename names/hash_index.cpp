#include "hash_index.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "name_hash.h"
#include "unknown_name.h"

namespace brimvale {

namespace {

constexpr std::uint32_t kMaxLines = 0xFFFFFFFEu;  // the line number plus one must fit 32 bits

}  // namespace

std::size_t HashIndex::slotOf(std::uint32_t hash) const
{
    // Fibonacci hashing spreads hashes that share their low bits over the whole table.
    return static_cast<std::size_t>((hash * 0x9E3779B97F4A7C15ull) >> m_shift) & m_mask;
}

void HashIndex::reserve(std::size_t names)
{
    // At most half full, so that probes stay short whatever the names.
    std::size_t capacity = 16;
    int bits = 4;
    while (capacity < names * 2) {
        capacity *= 2;
        ++bits;
    }
    m_slots = platform::LargeBlock(capacity * sizeof(std::uint64_t));
    std::memset(m_slots.data(), 0, m_slots.size());
    m_mask = capacity - 1;
    m_shift = 64 - bits;
}

void HashIndex::insertIfMissing(std::uint32_t hash, std::uint32_t line)
{
    for (std::size_t slot = slotOf(hash);; slot = (slot + 1) & m_mask) {
        const std::uint64_t value = slotArray()[slot];
        if (value == 0) {
            slotArray()[slot] = (static_cast<std::uint64_t>(hash) << 32) | (static_cast<std::uint64_t>(line) + 1);
            return;
        }
        if (static_cast<std::uint32_t>(value >> 32) == hash)
            return;
    }
}

std::optional<std::size_t> HashIndex::find(std::uint32_t hash) const
{
    if (m_slots.size() == 0)
        return std::nullopt;
    for (std::size_t slot = slotOf(hash);; slot = (slot + 1) & m_mask) {
        const std::uint64_t value = slotArray()[slot];
        if (value == 0)
            return std::nullopt;
        if (static_cast<std::uint32_t>(value >> 32) == hash)
            return static_cast<std::size_t>(static_cast<std::uint32_t>(value) - 1);
    }
}

HashIndex HashIndex::OfHashes(const std::uint32_t *hashes, std::size_t count)
{
    if (count > kMaxLines)
        throw std::length_error("Too many hashes");
    HashIndex index;
    index.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        index.insertIfMissing(hashes[i], static_cast<std::uint32_t>(i));
    index.m_recordCount = count;
    return index;
}

HashIndex BuildHashIndex(const NameList &names, const std::function<void()> &afterEachName)
{
    if (names.count() > kMaxLines)
        throw std::length_error("Too many names");
    HashIndex index;
    index.reserve(names.count());
    // Names go in a few at a time: their hashes first, with the slots they land in fetched ahead,
    // so that the misses of a table far larger than the caches overlap instead of queueing.
    constexpr std::size_t kBatch = 16;
    std::uint32_t hashes[kBatch];
    for (std::size_t first = 0; first < names.count(); first += kBatch) {
        const std::size_t count = std::min(kBatch, names.count() - first);
        for (std::size_t k = 0; k < count; ++k) {
            hashes[k] = HashName(names.c_str(first + k));
            index.prefetch(hashes[k]);
        }
        for (std::size_t k = 0; k < count; ++k) {
            index.insertIfMissing(hashes[k], static_cast<std::uint32_t>(first + k));
            index.m_recordCount = first + k + 1;
            if (afterEachName)
                afterEachName();
        }
    }
    return index;
}

std::string FindNameByHash(const NameList &names, const HashIndex &index, std::uint32_t hash)
{
    if (const auto line = index.find(hash))
        return std::string(names[*line]);
    return UnknownName(hash);
}

std::string BaseRecordsText(std::size_t recordCount)
{
    return "Base Records: " + std::to_string(recordCount);
}

}  // namespace brimvale
