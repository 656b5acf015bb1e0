#include "last_part_filter.h"

#include <algorithm>
#include <cstring>

namespace brimvale {

namespace {

bool BeyondAscii(unsigned char c)
{
    return c >= 0x80;
}

}  // namespace

LastPartFilter::LastPartFilter(const std::vector<std::string_view> &lastParts)
{
    // About 32 bits a name, so that few other lines pass.
    std::size_t bits = 1u << 16;
    while (bits < lastParts.size() * 32 && bits < (std::size_t{1} << 30))
        bits *= 2;
    m_bits.assign(bits / 64, 0);
    m_mask = static_cast<std::uint32_t>(bits - 1);
    for (const std::string_view part : lastParts) {
        // Where case is folded beyond ASCII (Windows), such a name may match a line of other
        // bytes, even of plain ASCII: every line is taken then.
        if (std::any_of(part.begin(), part.end(), [](char c) { return BeyondAscii(static_cast<unsigned char>(c)); }))
            m_takesAll = true;
        const std::uint32_t bit = Key(part) & m_mask;
        m_bits[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }
}

std::uint32_t LastPartFilter::Key(std::string_view part)
{
    std::uint32_t hash = 0x811C9DC5u;
    for (const char c : part) {
        const auto byte = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        hash = (hash ^ byte) * 0x01000193u;
    }
    return hash;
}

bool LastPartFilter::mayMatch(const char *line) const
{
    if (m_takesAll)
        return true;
    // A byte beyond ASCII may open a character whose second byte is a separator's (a double-byte
    // code page), and case may fold beyond ASCII: no quick answer. Eight bytes are looked at a
    // time, since this runs for every line of a list of millions.
    const std::size_t length = std::strlen(line);
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, line + i, 8);
        high |= word;
    }
    for (; i < length; ++i)
        high |= static_cast<unsigned char>(line[i]);
    if ((high & 0x8080808080808080ull) != 0)
        return true;
    std::size_t start = length;
    while (start > 0 && line[start - 1] != '/' && line[start - 1] != '\\')
        --start;
    const std::string_view part(line + start, length - start);
    if (part.empty() || part == "." || part == "..")
        return true;
    const std::uint32_t bit = Key(part) & m_mask;
    return (m_bits[bit / 64] >> (bit % 64) & 1u) != 0;
}

}  // namespace brimvale
