#pragma once

#include <cstdint>
#include <string>

namespace brimvale {

// A 32-bit value as exactly 8 upper-case hexadecimal digits, zero-padded: the form of hashes in
// the index and in unknown names, and of the hash field.
std::string HashText(std::uint32_t value);

// An entry's offset in the same form of 8 upper-case hexadecimal digits: the Offset column of
// the list and of the window, and the offset field of the unknown entries.
std::string OffsetText(std::uint32_t offset);

}  // namespace brimvale
