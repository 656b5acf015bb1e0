// A set of 32-bit hashes searched for, with bit filters in front of the exact lookup so that
// most other hashes are turned away by one load from a table the caches hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "hash_index.h"

namespace brimvale {

class HashTargets {
public:
    enum class Kind {
        Exact,       // holds() tells exactly
        FilterOnly,  // no lookup: mayHoldBoth() is all there is, in a fixed size however many hashes
    };

    HashTargets() = default;
    // The hashes, in any order and with repeats.
    explicit HashTargets(std::vector<std::uint32_t> hashes, Kind kind = Kind::Exact);

    // False when `hash` is surely not in the set; true for every hash in it and for a few others.
    bool mayHold(std::uint32_t hash) const
    {
        const std::uint32_t bit = hash >> m_shift;
        return (m_bits[bit >> 5] >> (bit & 31) & 1) != 0;
    }
    // The same with a second filter, on the hash's low bits: far fewer others pass both.
    bool mayHoldBoth(std::uint32_t hash) const
    {
        return mayHold(hash) && (m_low[(hash & m_lowMask) >> 5] >> (hash & 31) & 1) != 0;
    }
    // True exactly for the hashes of the set (Exact only).
    bool holds(std::uint32_t hash) const { return mayHoldBoth(hash) && m_index.find(hash).has_value(); }

    // The first filter, for kernels that test several hashes at once: bit `hash >> shift` of the
    // words.
    const std::uint32_t *filterWords() const { return m_bits.data(); }
    int filterShift() const { return m_shift; }

private:
    HashIndex m_index;
    std::vector<std::uint32_t> m_bits;
    int m_shift = 32;
    std::vector<std::uint32_t> m_low;
    std::uint32_t m_lowMask = 0;
};

}  // namespace brimvale
