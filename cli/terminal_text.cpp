/*
 * Copies text byte by byte, turning each control byte into four characters: 0x1B becomes \x1B.
 */
#include "terminal_text.h"

namespace brimvale::cli {

std::string TerminalText(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would otherwise compare below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            out += "\\x";
            out += kDigits[byte >> 4];
            out += kDigits[byte & 0xFu];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace brimvale::cli
