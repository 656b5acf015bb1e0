// A set of 32-bit hashes searched for, with a bit filter in front of the exact lookup so that
// most other hashes are turned away by one load from a table the caches hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hash_index.h"

namespace brimvale {

class HashTargets {
public:
    HashTargets() = default;
    // The hashes, in any order and with repeats.
    explicit HashTargets(std::vector<std::uint32_t> hashes);

    // False when `hash` is surely not in the set; true for every hash in it and for a few others.
    bool mayHold(std::uint32_t hash) const
    {
        const std::uint32_t bit = hash >> m_shift;
        return (m_bits[bit >> 5] >> (bit & 31) & 1) != 0;
    }
    bool holds(std::uint32_t hash) const
    {
        return mayHold(hash) && (m_low[(hash & m_lowMask) >> 5] >> (hash & 31) & 1) != 0 &&
               m_index.find(hash).has_value();
    }

    // The filter, for kernels that test several hashes at once: bit `hash >> shift` of the words.
    const std::uint32_t *filterWords() const { return m_bits.data(); }
    int filterShift() const { return m_shift; }
    // Distinct hashes in the set.
    std::size_t size() const { return m_hashes.size(); }

private:
    std::vector<std::uint32_t> m_hashes;  // distinct, sorted
    HashIndex m_index;
    std::vector<std::uint32_t> m_bits;
    int m_shift = 32;
    // A second filter, on the low bits, in front of the index: few of the hashes that pass the
    // first one pass it too.
    std::vector<std::uint32_t> m_low;
    std::uint32_t m_lowMask = 0;
};

}  // namespace brimvale
