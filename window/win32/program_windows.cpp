/*
 * Loads the common control classes and builds the two windows, each linked to the other.
 */
#include "program_windows.h"

#include <commctrl.h>

namespace brimvale::win32 {

void InitCommonControls()
{
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
    ::InitCommonControlsEx(&controls);
}

// m_main is declared before m_about, so its handle exists when m_about takes it.
ProgramWindows::ProgramWindows(HINSTANCE instance, const std::string &programFolder)
    : m_main(instance, programFolder), m_about(instance, m_main.handle())
{
    m_main.setAboutWindow(&m_about);
}

}  // namespace brimvale::win32
