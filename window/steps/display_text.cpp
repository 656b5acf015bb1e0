#include "display_text.h"

#include <cstddef>

#include "hex_text.h"

namespace brimvale {

namespace {

void AppendEscaped(std::string &shown, char byte)
{
    AppendByteEscape(shown, static_cast<unsigned char>(byte));
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// True when a backslash at `at` starts `\xHH`.
bool StartsEscape(const std::string &text, std::size_t at)
{
    return text.size() - at >= 4 && text[at] == '\\' && text[at + 1] == 'x' && HexValue(text[at + 2]) >= 0 &&
           HexValue(text[at + 3]) >= 0;
}

// The length of the valid UTF-8 sequence that starts at `at`, with its code point; 0 when the
// byte there starts none (a stray continuation byte, an overlong form, a surrogate, a code point
// above U+10FFFF or a sequence cut short).
std::size_t Utf8Sequence(const std::string &text, std::size_t at, char32_t &codePoint)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The second byte's range is narrower after some leads; this is what rules out overlong
    // forms, surrogates and code points above U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    codePoint = value;
    return length;
}

// Characters that show nothing of themselves, break the line, or change how the text around
// them reads (a hostile name could make "txt.exe" look like "exe.txt").
bool ShownAsBytes(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string DisplayText(const std::string &bytes)
{
    std::string shown;
    shown.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        char32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(bytes, at, codePoint);
        if (length == 0) {
            AppendEscaped(shown, bytes[at]);
            ++at;
            continue;
        }
        if (ShownAsBytes(codePoint) || StartsEscape(bytes, at)) {
            for (std::size_t i = 0; i < length; ++i)
                AppendEscaped(shown, bytes[at + i]);
        } else {
            shown.append(bytes, at, length);
        }
        at += length;
    }
    return shown;
}

std::string TextFromDisplay(const std::string &shown)
{
    std::string bytes;
    bytes.reserve(shown.size());
    for (std::size_t at = 0; at < shown.size();) {
        if (StartsEscape(shown, at)) {
            bytes += static_cast<char>(HexValue(shown[at + 2]) * 16 + HexValue(shown[at + 3]));
            at += 4;
        } else {
            bytes += shown[at++];
        }
    }
    return bytes;
}

}  // namespace brimvale
