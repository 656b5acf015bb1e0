// Names and paths as vfsunpack prints them in plain text.
#pragma once

#include <string>
#include <string_view>

namespace brimvale::cli {

// `text` with each C0 control byte (0x00 to 0x1F) and DEL (0x7F) written as \xHH, two upper-case
// hexadecimal digits; every other byte passes unchanged. Names come from archives and names
// lists, which are outside input: printed raw, a tab would break the columns of a listing, and
// escape sequences and bells would reach the user's terminal. Always \xHH, never \t or \n: a
// backslash is an ordinary byte of a name (Windows separators, as in "textures\terrain.dds"),
// and there "\t" would read as a tab where none is.
inline std::string TerminalText(std::string_view text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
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
