// How many finds a search makes by chance alone. A 32-bit hash matches a candidate that is no
// name of the game with probability 1 / 2^32 per unknown hash, so a long enough search names
// unknown entries with texts that merely share their hash; telling the number before a run lets
// the user weigh its finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace brimvale {

// The expected number of unknown hashes that `candidates` texts unrelated to the game (nothing
// for more than 64 bits count), each tried in up to `formsEach` forms, hit among
// `unknownHashes`: U * (1 - (1 - 2^-32)^(N * F)). Each hash is found once at most, so the figure
// never exceeds U; far below U it is N * F * U / 2^32.
double ExpectedChanceFinds(std::optional<std::uint64_t> candidates, std::uint64_t formsEach,
                           std::size_t unknownHashes);

}  // namespace brimvale
