// The edge between the program's 8-bit text and the text of the Qt windows. Qt 6 takes 8-bit text
// as UTF-8 and puts U+FFFD in place of any byte that is not, which loses the byte for good; the
// windows show the display form instead, which keeps every byte.
#pragma once

#include <string>

#include <QString>

#include "display_text.h"

namespace brimvale::gui {

inline QString ShownText(const std::string &text)
{
    return QString::fromUtf8(DisplayText(text));
}

// The bytes that a text shown (or typed) in the display form stands for.
inline std::string TextFromShown(const QString &shown)
{
    return TextFromDisplay(shown.toUtf8().toStdString());
}

}  // namespace brimvale::gui
