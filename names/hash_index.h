// The index from name hash to the first listed line with that hash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "name_list.h"
#include "platform.h"

namespace brimvale {

class HashIndex {
public:
    // Number of lines hashed into the index (the record count).
    std::size_t recordCount() const { return m_recordCount; }
    // The first line whose hash is `hash`, if any.
    std::optional<std::size_t> find(std::uint32_t hash) const;

    // Asks the processor to fetch the slot where a search for `hash` starts, so that the misses
    // of several searches overlap.
    void prefetch(std::uint32_t hash) const
    {
        if (m_mask != 0)
            __builtin_prefetch(&slotArray()[slotOf(hash)]);
    }

    // An index of bare hashes: find() gives the place of the first of `count` hashes that is
    // equal to the one asked for.
    static HashIndex OfHashes(const std::uint32_t *hashes, std::size_t count);

private:
    friend HashIndex BuildHashIndex(const NameList &, const std::function<void()> &);
    void reserve(std::size_t names);
    void insertIfMissing(std::uint32_t hash, std::uint32_t line);
    std::size_t slotOf(std::uint32_t hash) const;

    // Open addressing with linear probing. A slot holds the hash in its high half and the line
    // number plus one in its low half; 0 marks an empty slot.
    std::uint64_t *slotArray() const { return reinterpret_cast<std::uint64_t *>(m_slots.data()); }
    platform::LargeBlock m_slots;
    std::size_t m_mask = 0;
    int m_shift = 32;
    std::size_t m_recordCount = 0;
};

// Hashes every line of `names` (empty and duplicate lines included) with the hash library, in
// line order; an earlier line keeps its place against a later one with the same hash. Calls
// `afterEachName`, when given, once after each line, so a window can keep its message loop
// turning.
HashIndex BuildHashIndex(const NameList &names, const std::function<void()> &afterEachName = {});

// The listed line with this hash, or "__Unknown/" and the hash as 8 upper-case hex digits.
std::string FindNameByHash(const NameList &names, const HashIndex &index, std::uint32_t hash);

// The record count as the status bar shows it: "Base Records: N".
std::string BaseRecordsText(std::size_t recordCount);

}  // namespace brimvale
