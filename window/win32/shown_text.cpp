/*
 * Copies text byte by byte, writing each control byte as four visible characters.
 */
#include "shown_text.h"

namespace brimvale::win32 {

std::string ShownText(const std::string &text)
{
    static constexpr char kHexDigits[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            shown += "\\x";
            // A tab, 0x09, gives the digits 0 and 9.
            shown += kHexDigits[byte >> 4];
            shown += kHexDigits[byte & 0x0F];
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace brimvale::win32
