/*
 * Turns numbers and bytes into hexadecimal text, with both escaping functions resting on the one
 * digit loop.
 */
#include "hex_text.h"

namespace brimvale {

void AppendHex(std::string &text, std::uint32_t value, int digits)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Highest digit first: 0x1F with 2 digits shifts by 4, then 0, giving "1F".
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += kDigits[(value >> shift) & 0xFu];
}

void AppendByteEscape(std::string &text, unsigned char byte)
{
    text += "\\x";
    AppendHex(text, byte, 2);
}

std::string ControlBytesEscaped(std::string_view text)
{
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the < 0x20 test
        // uncast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            AppendByteEscape(shown, byte);
        else
            shown += c;
    }
    return shown;
}

}  // namespace brimvale
