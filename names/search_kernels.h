// The inner loops of a template search: the hashes of many candidates that differ only in their
// last level (see template_levels.h), each tested against a bit filter. Two sets of them, one in
// plain code for any processor and one in AVX2 lanes, chosen at run time; both give the same
// positives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "template_levels.h"

namespace brimvale {

// A candidate whose hash (without the common end) the filter may hold.
struct SearchPositive {
    std::uint64_t index;
    std::uint32_t hash;
};

struct SearchFilter {
    const std::uint32_t *words;  // bit `hash >> shift` is set for a hash that may be a target
    int shift;
};

// How many prefixes the prefix kernels take at once.
inline constexpr std::size_t kPrefixLanes = 16;

struct SearchKernels {
    // For `count` (1 to kPrefixLanes) prefixes whose states before the last level are
    // `states[0..count)`, and every value j of `last`: the state after the value, tested. The
    // candidate of prefix k and value j is numbered firstIndex + k * last.size + j. Positives
    // are appended in no particular order.
    void (*prefixLanes)(const std::uint32_t *states, std::size_t count, const TemplateLevel &last,
                        std::uint64_t firstIndex, SearchFilter filter, std::vector<SearchPositive> &out);
    // For one prefix whose state before the last level is `state`, and values [from, to) of
    // `last`: the same, value j numbered firstIndex + (j - from).
    void (*valueLanes)(std::uint32_t state, const TemplateLevel &last, std::uint64_t from, std::uint64_t to,
                       std::uint64_t firstIndex, SearchFilter filter, std::vector<SearchPositive> &out);
};

// Kernels for any processor: plain code, several candidates in flight.
const SearchKernels &PlainKernels();
// Kernels in AVX2 lanes, or none when the processor (or the build's target) has no AVX2.
const SearchKernels *Avx2Kernels();

// The filter test, for the kernels.
inline bool MayHold(SearchFilter filter, std::uint32_t hash)
{
    const std::uint32_t bit = hash >> filter.shift;
    return (filter.words[bit >> 5] >> (bit & 31) & 1) != 0;
}

}  // namespace brimvale
