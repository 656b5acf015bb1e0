/*
 * Runs one stored callable from the procedure of a message-only window, so it executes inside
 * whichever loop dispatches the posted message or the timer. The window finds its object through
 * GWLP_USERDATA.
 */
#include "win32_test_fixture.h"

namespace brimvale::win32::testing {

TurnProbe::TurnProbe()
{
    WNDCLASSEXA probeClass{};
    probeClass.cbSize = sizeof probeClass;
    probeClass.lpfnWndProc = Proc;
    probeClass.hInstance = ::GetModuleHandleA(nullptr);
    probeClass.lpszClassName = "BrimvaleTurnProbe";
    ::RegisterClassExA(&probeClass);
    m_window = ::CreateWindowExA(0, probeClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 probeClass.hInstance, nullptr);
    ::SetWindowLongPtrA(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TurnProbe::~TurnProbe()
{
    ::DestroyWindow(m_window);
}

LRESULT CALLBACK TurnProbe::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP || message == WM_TIMER) {
        // A Win32 timer repeats until it is killed, so this makes it fire once.
        if (message == WM_TIMER)
            ::KillTimer(window, wParam);
        auto *self = reinterpret_cast<TurnProbe *>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        // The slot is emptied before the call, so the running action can store a follow-up there.
        if (self != nullptr && self->action)
            std::exchange(self->action, nullptr)();
        return 0;
    }
    return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace brimvale::win32::testing
