/*
 * Carries given hash states over one value of a template's last level and keeps the results the
 * filter may hold. One kernel steps sixteen states through each value, the other takes one state
 * through a run of values. Neither hashes the level's fixed text, so the hash in a positive stops
 * short of the common end.
 */
#include "search_kernels.h"

#include <string_view>

#include "fnv1a.h"

namespace brimvale {

namespace {

// The lanes are plain arrays walked in step: the compiler keeps them in vector registers where
// it can, and the processor has kPrefixLanes independent hashes in flight where it cannot.
void PrefixLanes(const std::uint32_t *states, std::size_t count, const TemplateLevel &last, std::uint64_t firstIndex,
                 SearchFilter filter, std::vector<SearchPositive> &out)
{
    // Lanes past `count` repeat state 0, so the loops keep a fixed width without reading beyond
    // the caller's states.
    std::uint32_t s[kPrefixLanes];
    for (std::size_t k = 0; k < kPrefixLanes; ++k)
        s[k] = states[k < count ? k : 0];
    // Three prefixes give binary 111. A shift by 32 would be undefined, hence the separate case.
    const std::uint32_t used = count >= 32 ? ~0u : (std::uint32_t{1} << count) - 1;
    char number[24];
    for (std::uint64_t j = 0; j < last.size; ++j) {
        std::uint32_t h[kPrefixLanes];
        if (last.kind == TemplateLevel::Kind::Bytes) {
            const unsigned char b = last.bytes[static_cast<std::size_t>(j)];
            for (std::size_t k = 0; k < kPrefixLanes; ++k)
                h[k] = fnv1a::Step(s[k], b);
        } else {
            for (std::size_t k = 0; k < kPrefixLanes; ++k)
                h[k] = s[k];
            for (const char c : last.value(j, number)) {
                for (std::size_t k = 0; k < kPrefixLanes; ++k)
                    h[k] = fnv1a::Step(h[k], static_cast<unsigned char>(c));
            }
        }
        std::uint32_t maybe = 0;
        for (std::size_t k = 0; k < kPrefixLanes; ++k)
            maybe |= static_cast<std::uint32_t>(MayHold(filter, h[k])) << k;
        // Drops the filler lanes, then clears the lowest set bit each round.
        for (maybe &= used; maybe != 0; maybe &= maybe - 1) {
            const auto k = static_cast<std::uint64_t>(__builtin_ctz(maybe));
            // With ten values, prefix 2 and value 7 make candidate firstIndex + 27.
            out.push_back({firstIndex + k * last.size + j, h[k]});
        }
    }
}

void ValueLanes(std::uint32_t state, const TemplateLevel &last, std::uint64_t from, std::uint64_t to,
                std::uint64_t firstIndex, SearchFilter filter, std::vector<SearchPositive> &out)
{
    char number[24];
    for (std::uint64_t j = from; j < to; ++j) {
        const std::uint32_t h = last.kind == TemplateLevel::Kind::Bytes
                                    ? fnv1a::Step(state, last.bytes[static_cast<std::size_t>(j)])
                                    : fnv1a::Extend(state, last.value(j, number));
        if (MayHold(filter, h))
            out.push_back({firstIndex + (j - from), h});
    }
}

const SearchKernels kPlain{PrefixLanes, ValueLanes};

}  // namespace

const SearchKernels &PlainKernels()
{
    return kPlain;
}

}  // namespace brimvale
