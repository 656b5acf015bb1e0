// The edge between the program's 8-bit text and the text of the Win32 windows. Both are the same
// bytes: the windows are made and filled through the ANSI calls, which take text in the system's
// code page, the code page that names, paths and the names list are in. Only the control bytes
// would not show as themselves (a tab, an escape, a line end that breaks a caption); they show
// as \xHH, as they do in vfsunpack's text output.
#pragma once

#include <string>

#include "hex_text.h"

namespace brimvale::win32 {

// The text as a window shows it: every byte 0x00-0x1F and 0x7F as `\xHH` (two upper-case hex
// digits), every other byte as it is. No control byte can be the second byte of a double-byte
// character, so a character of the code page is never cut.
inline std::string ShownText(const std::string &text)
{
    return ControlBytesEscaped(text);
}

}  // namespace brimvale::win32
