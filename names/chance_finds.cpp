#include "chance_finds.h"

#include <cmath>

namespace brimvale {

double ExpectedChanceFinds(std::optional<std::uint64_t> candidates, std::uint64_t formsEach,
                           std::size_t unknownHashes)
{
    const double unknown = static_cast<double>(unknownHashes);
    if (!candidates)
        return unknown;
    const double tries = static_cast<double>(*candidates) * static_cast<double>(formsEach);
    // expm1 and log1p keep the precision that 1 - (1 - 2^-32)^n would lose for small n.
    return unknown * -std::expm1(tries * std::log1p(-std::ldexp(1.0, -32)));
}

}  // namespace brimvale
