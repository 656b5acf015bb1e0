// A quick first test of which lines of a names list could be extracted to one of a set of files:
// the last part of a line's path must be the last part of one of their paths.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace brimvale {

class LastPartFilter {
public:
    // For files whose last parts (their own names) are `lastParts`.
    explicit LastPartFilter(const std::vector<std::string_view> &lastParts);

    // False only when no line like `line` (NUL-ended) is extracted to any of the files, on any
    // system: letters are compared without regard to case, and a line or a name with bytes beyond
    // ASCII, or a line whose last part folding would change (".", "..", none), is always taken.
    bool mayMatch(const char *line) const;

private:
    // FNV-1a over the bytes with ASCII letters in upper case.
    static std::uint32_t Key(std::string_view part);

    std::vector<std::uint64_t> m_bits;  // one per value of the key's low bits, set for the names'
    std::uint32_t m_mask = 0;
    bool m_takesAll = false;
};

}  // namespace brimvale
