// The general error handler: whatever leaves a window procedure of the program is shown in the
// system's message box, modal to every window, and the program goes on with the next message.
#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "general_error_handler.h"
#include "win32_test_fixture.h"

namespace brimvale::win32::testing {
namespace {

constexpr UINT kFail = WM_APP + 1;
constexpr UINT kFailWithoutText = WM_APP + 2;
constexpr UINT kCount = WM_APP + 3;
constexpr UINT kOutOfMemory = WM_APP + 4;

// A window whose procedure fails on demand, guarded as every procedure of the program is, with
// an edit field that holds the focus.
class FailingWindow {
public:
    FailingWindow()
    {
        WNDCLASSEXA windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = Proc;
        windowClass.hInstance = ::GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "BrimvaleFailingWindow";
        ::RegisterClassExA(&windowClass);
        window = ::CreateWindowExA(0, windowClass.lpszClassName, "failing", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10,
                                   300, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        field = ::CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE, 10, 10, 100, 20, window, nullptr,
                                  windowClass.hInstance, nullptr);
        ::SetForegroundWindow(window);
        ::SetFocus(field);
    }
    ~FailingWindow() { ::DestroyWindow(window); }

    HWND window = nullptr;
    HWND field = nullptr;
    std::string text;
    int counted = 0;

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto *self = reinterpret_cast<FailingWindow *>(::GetWindowLongPtrA(window, GWLP_USERDATA));
        return RunGuarded<LRESULT>(
            [&]() -> LRESULT {
                if (self != nullptr) {
                    if (message == kFail)
                        throw Failure(FailureKind::StreamRead, self->text);
                    if (message == kFailWithoutText)
                        throw 42;
                    if (message == kOutOfMemory)
                        throw std::bad_alloc();
                    if (message == kCount) {
                        ++self->counted;
                        return 0;
                    }
                }
                return ::DefWindowProcA(window, message, wParam, lParam);
            },
            0);
    }
};

struct StopCase {
    const char *name;
    std::string message;
    std::string shown;
};

void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name;
}

class ClosingStopTest : public ::testing::TestWithParam<StopCase> {};

// The text, with a "." after it when its last character is above "."; titled with the
// application title, one OK button, the stop icon, every window of the program held while it is
// up, the focus given back afterwards.
TEST_P(ClosingStopTest, ShownInOneBox)
{
    ModalAnswers answers;
    FailingWindow failing;
    failing.text = GetParam().message;
    bool heldAtBox = false;
    answers.onBox = [&](const ShownBox &) { heldAtBox = !::IsWindowEnabled(failing.window); };
    ::SendMessageA(failing.window, kFail, 0, 0);

    const std::vector<ShownBox> boxes = answers.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, GetParam().shown);
    EXPECT_EQ(boxes[0].title, "Brimvale VFS Unpacker");
    EXPECT_EQ(boxes[0].icon, ::LoadIconA(nullptr, IDI_HAND));
    EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
    EXPECT_TRUE(heldAtBox);
    EXPECT_TRUE(::IsWindowEnabled(failing.window));
    EXPECT_EQ(::GetFocus(), failing.field);
}

INSTANTIATE_TEST_SUITE_P(
    ErrorHandlerTest, ClosingStopTest,
    ::testing::Values(StopCase{"letter", "Stream read error", "Stream read error."},
                      StopCase{"digit", "Error 42", "Error 42."},
                      StopCase{"slash_just_above_the_stop", "a/", "a/."},
                      StopCase{"full_stop", "Cannot open file \"x\".", "Cannot open file \"x\"."},
                      StopCase{"exclamation_mark", "Invalid VFS archive!", "Invalid VFS archive!"},
                      StopCase{"closing_parenthesis", "List index out of bounds (0)", "List index out of bounds (0)"},
                      StopCase{"comma", "a,", "a,"}, StopCase{"hyphen_just_below_the_stop", "a-", "a-"},
                      StopCase{"blank", "a ", "a "},
                      StopCase{"letter_of_the_code_page", "Entry \"caf\xE9\"", "Entry \"caf\xE9\""},
                      StopCase{"letter_of_the_code_page_at_the_end", "caf\xE9", "caf\xE9."},
                      StopCase{"control_characters_shown", "a\tb\x1B[2J", "a\\x09b\\x1B[2J."},
                      StopCase{"empty", "", ""}),
    [](const ::testing::TestParamInfo<StopCase> &row) { return std::string(row.param.name); });

// Running out of memory is told in the system's words, not by the library's name for it.
TEST(ErrorHandlerTest, OutOfMemory)
{
    ModalAnswers answers;
    FailingWindow failing;
    ::SendMessageA(failing.window, kOutOfMemory, 0, 0);
    const std::vector<ShownBox> boxes = answers.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, WithClosingStop(platform::OutOfMemoryText()));
    EXPECT_NE(boxes[0].text, ".");
}

// The failed handler is abandoned; the loop goes on with the next message.
TEST(ErrorHandlerTest, ProgramGoesOn)
{
    ModalAnswers answers;
    FailingWindow failing;
    failing.text = "first";
    for (const UINT message : {kCount, kFail, kFailWithoutText, kCount})
        ::PostMessageA(failing.window, message, 0, 0);
    ProcessPendingMessages();
    EXPECT_EQ(failing.counted, 2);
    const std::vector<ShownBox> boxes = answers.boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, "first.");
    EXPECT_EQ(boxes[1].text, "");
}

// A window that holds the mouse does not keep it while the box is up.
TEST(ErrorHandlerTest, MouseCaptureEnds)
{
    ModalAnswers answers;
    FailingWindow failing;
    ::SetCapture(failing.window);
    ASSERT_EQ(::GetCapture(), failing.window);
    const DWORD thread = ::GetCurrentThreadId();
    HWND captureAtBox = failing.window;
    answers.onBox = [&](const ShownBox &) {
        GUITHREADINFO info{};
        info.cbSize = sizeof info;
        ::GetGUIThreadInfo(thread, &info);
        captureAtBox = info.hwndCapture;
    };
    ::SendMessageA(failing.window, kFail, 0, 0);
    EXPECT_EQ(captureAtBox, nullptr);
}

}  // namespace
}  // namespace brimvale::win32::testing
