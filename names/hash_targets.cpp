#include "hash_targets.h"

#include <algorithm>

namespace brimvale {

namespace {

// 64 bits of filter per hash, so that about one hash in 64 of those not in the set passes the
// first filter; at least 8 KiB, and at most 512 KiB, which stays in a core's own cache (larger
// filters were slower, the smaller ones too).
constexpr int kFewestBits = 16;
constexpr int kMostBits = 22;
constexpr std::size_t kBitsPerHash = 64;

}  // namespace

HashTargets::HashTargets(std::vector<std::uint32_t> hashes, Kind kind)
{
    if (kind == Kind::Exact) {
        std::sort(hashes.begin(), hashes.end());
        hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
        m_index = HashIndex::OfHashes(hashes.data(), hashes.size());
    }
    int bits = kFewestBits;
    while (bits < kMostBits && (std::size_t{1} << bits) / kBitsPerHash < hashes.size())
        ++bits;
    m_shift = 32 - bits;
    m_bits.assign((std::size_t{1} << bits) / 32, 0);
    m_low.assign(m_bits.size(), 0);
    m_lowMask = static_cast<std::uint32_t>((std::size_t{1} << bits) - 1);
    for (const std::uint32_t hash : hashes) {
        const std::uint32_t bit = hash >> m_shift;
        m_bits[bit >> 5] |= std::uint32_t{1} << (bit & 31);
        m_low[(hash & m_lowMask) >> 5] |= std::uint32_t{1} << (hash & 31);
    }
}

}  // namespace brimvale
