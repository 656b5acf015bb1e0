// Bytes and numbers as hexadecimal text, written once for every front end: the hash and offset
// columns, the \xHH form in which names show what a terminal or a window would not show as
// itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brimvale {

// Appends the low `digits` hexadecimal digits of `value` (at most 8), upper case, zero-padded.
void AppendHex(std::string &text, std::uint32_t value, int digits);

// Appends `byte` as `\xHH`, two upper-case hexadecimal digits.
void AppendByteEscape(std::string &text, unsigned char byte);

// `text` with each C0 control byte (0x00 to 0x1F) and DEL (0x7F) as `\xHH`; every other byte
// passes unchanged. No control byte can be part of a character of UTF-8 or of a double-byte code
// page, so no character is cut. Always \xHH, never \t or \n: a backslash is an ordinary byte of a
// name (Windows separators, as in "textures\terrain.dds"), and there "\t" would read as a tab.
std::string ControlBytesEscaped(std::string_view text);

}  // namespace brimvale
