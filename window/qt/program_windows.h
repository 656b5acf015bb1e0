// The program's two windows, created in start-up order: the main window (its creation handler
// loads the names list), then the hidden About window.
#pragma once

#include <string>

#include "tp_about.h"
#include "tp_main.h"

namespace brimvale::gui {

class ProgramWindows {
public:
    // `programFolder` is where the names list is looked for, with its trailing separator.
    explicit ProgramWindows(const std::string &programFolder);

    TpMain &main() { return m_main; }
    TpAbout &about() { return m_about; }

    // Shows the main window for the first time, centred on the desktop.
    void showMain();

private:
    TpMain m_main;
    TpAbout m_about;
};

}  // namespace brimvale::gui
