// How 8-bit text appears in a window that draws characters: names and paths are bytes, and not
// every run of bytes is a character. Written without a toolkit, so that every window of the
// program shows names the same way.
#pragma once

#include <string>

namespace brimvale {

// The text as a window shows it, as UTF-8 that loses nothing of the bytes. Valid UTF-8 stays as
// it is. A byte that is not part of valid UTF-8 shows as `\xHH` (two upper-case hex digits), and
// so do the bytes of a character that would not show as itself: the control characters (C0, DEL
// and C1), the line and paragraph separators and the marks that change the direction of the text
// around them. A backslash that would read as the start of such a `\xHH` shows as `\x5C`, so that
// every `\xHH` in the result stands for one byte.
std::string DisplayText(const std::string &bytes);

// The bytes that a text in the form of DisplayText stands for: every `\xHH` (hex digits of either
// case) is one byte, everything else stands for itself. Gives back the bytes of any text that
// DisplayText made.
std::string TextFromDisplay(const std::string &shown);

}  // namespace brimvale
