// The program's two windows, made in start-up order: the main window (its creation handler
// loads the names list), then the hidden About window.
#pragma once

#include <windows.h>

#include <string>

#include "tp_about.h"
#include "tp_main.h"

namespace brimvale::win32 {

// The common controls the windows are made of; once per process, before any window.
void InitCommonControls();

class ProgramWindows {
public:
    // `programFolder` is where the names list is looked for, with its trailing separator.
    ProgramWindows(HINSTANCE instance, const std::string &programFolder);

    TpMain &main() { return m_main; }
    TpAbout &about() { return m_about; }

    // Shows the main window for the first time, centred on the desktop.
    void showMain() { m_main.showCentred(); }

private:
    TpMain m_main;
    TpAbout m_about;
};

}  // namespace brimvale::win32
