// What the Win32 files of the platform layer share: the helpers that serve more than one of its
// concerns. For platform/ alone; the rest of the program knows platform.h only.
#pragma once

#include <windows.h>

namespace brimvale::platform {

// True when the error says that the name, or a folder on its way, is not there.
bool IsMissing(DWORD error);

}  // namespace brimvale::platform
