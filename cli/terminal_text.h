// Names and paths as vfsunpack prints them in plain text.
#pragma once

#include <string>
#include <string_view>

#include "hex_text.h"

namespace brimvale::cli {

// `text` with each control byte written as \xHH (see ControlBytesEscaped). Names come from
// archives and names lists, which are outside input: printed raw, a tab would break the columns
// of a listing, and escape sequences and bells would reach the user's terminal.
inline std::string TerminalText(std::string_view text)
{
    return ControlBytesEscaped(text);
}

}  // namespace brimvale::cli
