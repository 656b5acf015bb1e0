#include "hash_text.h"

#include "hex_text.h"

namespace brimvale {

std::string HashText(std::uint32_t value)
{
    std::string text;
    text.reserve(8);
    AppendHex(text, value, 8);
    return text;
}

}  // namespace brimvale
