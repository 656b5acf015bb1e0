/*
 * Holds the name of each distinct entry hash and judges candidates against it. The constructor
 * sorts the hashes, builds a table and a bit filter over them and fills in the listed names;
 * offer() then adds the names found. m_names and m_named run parallel to m_hashes, and a place
 * found in m_entries counts for all three.
 */
#include "name_search.h"

#include <algorithm>

namespace brimvale {

NameSearch::NameSearch(const std::vector<std::uint32_t> &entryHashes, const NameList &names, const HashIndex &index)
    : m_hashes(entryHashes)
{
    std::sort(m_hashes.begin(), m_hashes.end());
    m_hashes.erase(std::unique(m_hashes.begin(), m_hashes.end()), m_hashes.end());
    m_entries = HashIndex::OfHashes(m_hashes.data(), m_hashes.size());
    // A filter of 16 bits per hash, at least a few thousand and at most 2 MiB: most candidates
    // end at one bit that the caches hold, not at the table.
    int bits = 12;
    // 1000 hashes ask for 16000 bits and get 2^14 = 16384, so the shift is 18 and the top 14 bits
    // of a hash choose its bit.
    while (bits < 24 && (std::size_t{1} << bits) < m_hashes.size() * 16)
        ++bits;
    m_filterShift = 32 - bits;
    m_filter.assign((std::size_t{1} << bits) / 64, 0);
    for (const std::uint32_t hash : m_hashes) {
        const std::uint32_t bit = hash >> m_filterShift;
        m_filter[bit >> 6] |= std::uint64_t{1} << (bit & 63);
    }
    m_names.resize(m_hashes.size());
    m_named.assign(m_hashes.size(), 0);
    for (std::size_t i = 0; i < m_hashes.size(); ++i) {
        if (const auto line = index.find(m_hashes[i])) {
            m_names[i] = names[*line];
            m_named[i] = 1;
            ++m_listed;
        }
    }
}

bool NameSearch::isNamed(std::uint32_t hash) const
{
    const auto place = m_entries.find(hash);
    return place && m_named[*place] != 0;
}

NameSearch::Outcome NameSearch::offer(std::uint32_t hash, std::string_view candidate)
{
    const auto place = m_entries.find(hash);
    if (!place)
        return {};
    // m_named decides, not an empty string, since an empty line can be a name too.
    if (m_named[*place] == 0) {
        m_named[*place] = 1;
        m_names[*place] = candidate;
        ++m_foundCount;
        return {Verdict::Find, m_names[*place]};
    }
    const std::string &name = m_names[*place];
    if (name == candidate)
        return {Verdict::Known, name};
    // Collisions are remembered by the candidate's text alone.
    if (!m_collisionsTold.emplace(candidate).second)
        return {Verdict::Repeat, name};
    return {Verdict::Collision, name};
}

}  // namespace brimvale
