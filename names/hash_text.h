#pragma once

#include <cstdint>
#include <string>

namespace brimvale {

// A 32-bit value as exactly 8 upper-case hexadecimal digits, zero-padded: the form of hashes in
// the index and in unknown names, of the hash field and of the Offset column.
std::string HashText(std::uint32_t value);

}  // namespace brimvale
