/*
 * Fetches messages and passes each to DispatchOne, which offers it to the dialog keyboard handling
 * first when its root window is in a shared list. DialogKeysOn and DialogKeysOff edit that list,
 * which has no lock, so they must run on the thread that dispatches.
 */
#include "message_loop.h"

#include <algorithm>
#include <vector>

namespace brimvale::win32 {

namespace {

std::vector<HWND> &DialogKeyWindows()
{
    static std::vector<HWND> windows;
    return windows;
}

}  // namespace

void DialogKeysOn(HWND window)
{
    std::vector<HWND> &windows = DialogKeyWindows();
    if (std::find(windows.begin(), windows.end(), window) == windows.end())
        windows.push_back(window);
}

void DialogKeysOff(HWND window)
{
    std::vector<HWND> &windows = DialogKeyWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
}

void DispatchOne(MSG &message)
{
    if (message.hwnd != nullptr) {
        // The message may be for a child control, while the list is searched for its top-level
        // window.
        const HWND top = ::GetAncestor(message.hwnd, GA_ROOT);
        const std::vector<HWND> &windows = DialogKeyWindows();
        // A true result means the message is already processed; dispatching it as well would
        // handle it twice.
        if (top != nullptr && std::find(windows.begin(), windows.end(), top) != windows.end() &&
            ::IsDialogMessageA(top, &message))
            return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
}

void ProcessPendingMessages()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Put back for the loop that runs the program: a turn never ends it.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        DispatchOne(message);
    }
}

void RunMessageLoop()
{
    MSG message;
    // GetMessageA returns 0 for WM_QUIT and -1 on an error, and both end the loop.
    while (::GetMessageA(&message, nullptr, 0, 0) > 0)
        DispatchOne(message);
}

}  // namespace brimvale::win32
