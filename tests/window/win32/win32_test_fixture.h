// A fixture for the tests of the real Win32 windows: a program folder, answers for the modal
// windows, and the program's two windows, made afresh for each test.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "message_loop.h"
#include "program_windows.h"
#include "windows/win32_support.h"
#include "win32_test_support.h"

namespace brimvale::win32::testing {

// True once the program has asked to end: the request waits in the message queue for the loop
// that runs the program. Takes it out.
inline bool EndRequested()
{
    MSG message;
    return ::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// Handles whatever waits, a request to end included, so that nothing is left for the next test.
inline void DrainMessages()
{
    MSG message;
    while (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message != WM_QUIT)
            DispatchOne(message);
    }
}

// Runs an action of the test inside the program's message loop: posted, it runs in the next
// turn that the program gives the loop.
class TurnProbe {
public:
    TurnProbe();
    ~TurnProbe();
    TurnProbe(const TurnProbe &) = delete;
    TurnProbe &operator=(const TurnProbe &) = delete;

    std::function<void()> action;
    void post() const { ::PostMessageA(m_window, WM_APP, 0, 0); }
    // A timer's message comes only when a turn looks at the queue again, never in the turn that
    // set it while the time has not passed.
    void postAfter(UINT milliseconds) const { ::SetTimer(m_window, 1, milliseconds, nullptr); }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND m_window;
};

class WindowsTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        stop();
        m_folder.reset();
    }

    // A program folder with these names, the answers, and the windows shown.
    void start(const std::string &names)
    {
        stop();
        m_folder = std::make_unique<ProgramFolder>(names);
        restart();
    }
    // The windows made again over the same folder, with fresh answers.
    void restart()
    {
        stop();
        InitCommonControls();
        m_answers = std::make_unique<ModalAnswers>();
        m_windows = std::make_unique<ProgramWindows>(::GetModuleHandleA(nullptr), m_folder->path());
        m_windows->showMain();
        DrainMessages();
    }
    void stop()
    {
        m_windows.reset();
        DrainMessages();
        m_answers.reset();
    }

    // Runs `action` in the first turn of the message loop of the run that File > Open starts.
    void atFirstTurn(std::function<void()> action)
    {
        m_probe.action = std::move(action);
        m_answers->afterFileDialog = [this] { m_probe.post(); };
    }
    // Runs `action` in a turn at least `milliseconds` later, from within the action of an earlier one.
    void atLaterTurn(std::function<void()> action, UINT milliseconds)
    {
        m_probe.action = std::move(action);
        m_probe.postAfter(milliseconds);
    }

    HWND main() const { return m_windows->main().handle(); }
    TpMain &tpMain() { return m_windows->main(); }
    TpAbout &tpAbout() { return m_windows->about(); }
    ProgramFolder &folder() { return *m_folder; }
    ModalAnswers &answers() { return *m_answers; }

private:
    std::unique_ptr<ProgramFolder> m_folder;
    std::unique_ptr<ModalAnswers> m_answers;
    std::unique_ptr<ProgramWindows> m_windows;
    TurnProbe m_probe;
};

}  // namespace brimvale::win32::testing
