#include "general_error_handler.h"

#include <windows.h>

#include <new>

#include "failure.h"
#include "platform.h"
#include "main_steps.h"
#include "shown_text.h"

namespace brimvale::win32 {

namespace {

// Showing a box could itself fail (out of memory, say); nothing may leave the handler then.
void ShowBox(const std::string &text) noexcept
{
    // A box shown while a button or the list holds the mouse would leave it held.
    ::ReleaseCapture();
    const HWND active = ::GetActiveWindow();
    const HWND focus = ::GetFocus();
    // No owner and task-modal: every window of the program is disabled while the box is up,
    // whichever of them was active.
    ::MessageBoxA(nullptr, text.c_str(), kApplicationTitle, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    if (active != nullptr && ::IsWindow(active))
        ::SetActiveWindow(active);
    if (focus != nullptr && ::IsWindow(focus))
        ::SetFocus(focus);
}

}  // namespace

void ShowFailure(const std::string &text)
{
    try {
        ShowBox(ShownText(WithClosingStop(text)));
    } catch (...) {
        ShowBox(std::string());
    }
}

void ShowFailure(const std::exception &failure)
{
    // The library names the exception ("std::bad_alloc"); the user is told in the system's words.
    try {
        if (dynamic_cast<const std::bad_alloc *>(&failure))
            ShowFailure(platform::OutOfMemoryText());
        else
            ShowFailure(std::string(failure.what()));
    } catch (...) {
        ShowBox(std::string());
    }
}

}  // namespace brimvale::win32
