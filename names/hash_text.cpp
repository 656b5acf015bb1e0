/*
 * Hashes and offsets both go through one helper that appends eight digits to an empty string, so
 * their forms cannot differ.
 */
#include "hash_text.h"

#include "hex_text.h"

namespace brimvale {

namespace {

std::string EightHexDigits(std::uint32_t value)
{
    std::string text;
    text.reserve(8);
    AppendHex(text, value, 8);
    return text;
}

}  // namespace

std::string HashText(std::uint32_t value)
{
    return EightHexDigits(value);
}

std::string OffsetText(std::uint32_t offset)
{
    return EightHexDigits(offset);
}

}  // namespace brimvale
