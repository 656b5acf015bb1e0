#include "window_font.h"

#include "window_layout.h"

namespace brimvale::win32 {

HFONT MakeTahoma(int pixels, BYTE charset, bool underlined)
{
    // A negative height asks for the character height, without the internal leading.
    return ::CreateFontA(-pixels, 0, 0, 0, FW_NORMAL, FALSE, underlined ? TRUE : FALSE, FALSE, charset,
                         OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                         kWindowFontFace);
}

}  // namespace brimvale::win32
