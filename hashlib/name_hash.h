// The one door from the rest of the program to the hash library.
#pragma once

#include <cstdint>
#include <string>

namespace brimvale {

// The hash of `name` exactly as given (no trimming, no case or separator folding), computed by
// the hash library's GetHash. A NUL inside `name` ends the text the library sees, as it would for
// any C caller.
std::uint32_t HashName(const std::string &name);
// The same for NUL-terminated text.
std::uint32_t HashName(const char *name);

}  // namespace brimvale
