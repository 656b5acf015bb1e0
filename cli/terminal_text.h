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
std::string TerminalText(std::string_view text);

}  // namespace brimvale::cli
