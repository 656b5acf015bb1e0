// The fonts of the windows: Tahoma of a given character height.
#pragma once

#include <windows.h>

namespace brimvale::win32 {

// Tahoma with a character height of `pixels` (11 is 8 points at 96 dots per inch), regular, in
// `charset`; underlined when asked. The caller deletes it.
HFONT MakeTahoma(int pixels, BYTE charset, bool underlined = false);

}  // namespace brimvale::win32
