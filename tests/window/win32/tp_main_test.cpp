// The main window at start-up: its texts, panels, controls, places, menu, focus order, hash field,
// the open dialog and the ways to end the program, all read through the controls' own messages.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "win32_test_fixture.h"

namespace brimvale::win32::testing {
namespace {

struct StartUpCase {
    const char *name;
    bool namesPresent;
    std::string names;
    std::string recordsPanel;
    bool fails;
};

void PrintTo(const StartUpCase &c, std::ostream *out)
{
    *out << c.name;
}

class StartUpTest : public ::testing::TestWithParam<StartUpCase> {};

// The window comes up with its texts whatever the names list; a list that cannot be read is
// reported once, before the window is shown, and the window works all the same.
TEST_P(StartUpTest, WindowComesUpWithItsTexts)
{
    const StartUpCase &c = GetParam();
    InitCommonControls();
    ProgramFolder folder;
    if (c.namesPresent)
        folder.writeNames(c.names);
    ModalAnswers answers;
    bool windowShownAtBox = true;
    const DWORD thread = ::GetCurrentThreadId();
    answers.onBox = [&](const ShownBox &) {
        windowShownAtBox = false;
        for (const HWND window : TopWindows(thread))
            windowShownAtBox |= ClassOf(window) == TpMain::kClassName;
    };
    ProgramWindows windows(::GetModuleHandleA(nullptr), folder.path());
    windows.showMain();
    const HWND main = windows.main().handle();

    EXPECT_EQ(TextOf(main), "Brimvale VFS Unpacker");
    bool centred[3] = {};
    EXPECT_EQ(PanelText(main, 0, &centred[0]), c.recordsPanel);
    EXPECT_EQ(PanelText(main, 1, &centred[1]), "");
    EXPECT_EQ(PanelText(main, 2, &centred[2]), "v0.0.1b [r7]");
    EXPECT_TRUE(centred[2]);
    EXPECT_EQ(centred[0], !c.recordsPanel.empty());
    EXPECT_EQ(TextOf(Control(main, kHashStringId)), "");
    EXPECT_EQ(TextOf(Control(main, kStrHashId)), "");
    EXPECT_TRUE(ReportRows(main).empty());
    const std::vector<ShownBox> boxes = answers.boxes();
    if (c.fails) {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Cannot open file \"" + folder.path() + "Projects\\FileNames.list\". " +
                                     brimvale::testing::SystemText(ERROR_PATH_NOT_FOUND) + ".");
        EXPECT_EQ(boxes[0].title, "Brimvale VFS Unpacker");
        EXPECT_EQ(boxes[0].icon, ::LoadIconA(nullptr, IDI_HAND));
        EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_FALSE(windowShownAtBox);
    } else {
        EXPECT_TRUE(boxes.empty());
    }
    EXPECT_TRUE(::IsWindowVisible(main));
    ::SendMessageA(Control(main, kHashStringId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a"));
    EXPECT_EQ(TextOf(Control(main, kStrHashId)), "E40C292C");
}

INSTANTIATE_TEST_SUITE_P(
    TpMainTest, StartUpTest,
    ::testing::Values(StartUpCase{"names_listed", true, "readme.txt\r\ntextures/a.dds\r\nsounds/wind.wav\r\n",
                                  "Base Records: 3", false},
                      StartUpCase{"names_file_empty", true, "", "Base Records: 0", false},
                      StartUpCase{"names_file_missing", false, "", "", true}),
    [](const ::testing::TestParamInfo<StartUpCase> &row) { return std::string(row.param.name); });

class TpMainTest : public WindowsTest {};

bool QuitWaiting()
{
    MSG message;
    return ::PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != FALSE;
}

// 647 x 462 of client area below the menu, every control in its place, the status bar's panels
// to the right edge, no resizing or maximising, centred on the desktop.
TEST_F(TpMainTest, Geometry)
{
    start("a\n");
    const HWND main = this->main();
    RECT client{};
    ::GetClientRect(main, &client);
    EXPECT_EQ(client.right, 647);
    EXPECT_EQ(client.bottom, 462);

    struct Place {
        int id;
        RECT place;
    };
    for (const Place &p : {Place{kHashStringId, {8, 8, 553, 29}}, Place{kStrHashId, {560, 8, 641, 29}},
                           Place{kReportId, {8, 38, 641, 438}}, Place{kBarId, {0, 443, 647, 462}}}) {
        const RECT place = PlaceInParent(Control(main, p.id));
        EXPECT_EQ(place.left, p.place.left) << p.id;
        EXPECT_EQ(place.top, p.place.top) << p.id;
        EXPECT_EQ(place.right, p.place.right) << p.id;
        EXPECT_EQ(place.bottom, p.place.bottom) << p.id;
    }
    const HWND bar = Control(main, kBarId);
    int edges[4] = {};
    ASSERT_EQ(::SendMessageA(bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(edges)), 3);
    EXPECT_EQ(edges[0], 150);
    EXPECT_EQ(edges[1], 550);
    RECT last{};
    ::SendMessageA(bar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&last));
    EXPECT_GE(last.right, 640);  // the last panel reaches the edge, less the bar's border
    EXPECT_EQ(::GetWindowLongA(bar, GWL_STYLE) & SBARS_SIZEGRIP, 0);

    const LONG style = ::GetWindowLongA(main, GWL_STYLE);
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_EQ(style & WS_MAXIMIZEBOX, 0);
    EXPECT_NE(style & WS_MINIMIZEBOX, 0);
    EXPECT_NE(style & WS_SYSMENU, 0);

    RECT frame{};
    RECT workArea{};
    ::GetWindowRect(main, &frame);
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (workArea.left + workArea.right)), 2);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (workArea.top + workArea.bottom)), 2);
}

// Tahoma of 11 pixels for the window's controls; the status bar keeps the system's font.
TEST_F(TpMainTest, Fonts)
{
    start("a\n");
    for (const int id : {kHashStringId, kStrHashId, kReportId}) {
        LOGFONTA font{};
        ASSERT_NE(::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(Control(main(), id), WM_GETFONT, 0, 0)),
                               sizeof font, &font),
                  0);
        EXPECT_STREQ(font.lfFaceName, "Tahoma") << id;
        EXPECT_EQ(font.lfHeight, -11) << id;
        EXPECT_EQ(font.lfUnderline, 0) << id;
    }
}

TEST_F(TpMainTest, ReportList)
{
    start("a\n");
    const HWND report = Control(main(), kReportId);
    const char *titles[] = {"Hash / FileName", "Offset", "Size"};
    const int widths[] = {450, 80, 80};
    for (int column = 0; column < 3; ++column) {
        char title[64] = {};
        LVCOLUMNA format{};
        format.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        format.pszText = title;
        format.cchTextMax = sizeof title;
        ASSERT_TRUE(::SendMessageA(report, LVM_GETCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format)));
        EXPECT_STREQ(title, titles[column]);
        EXPECT_EQ(format.cx, widths[column]);
        EXPECT_EQ(format.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
    }
    const LONG style = ::GetWindowLongA(report, GWL_STYLE);
    EXPECT_EQ(style & LVS_TYPEMASK, LVS_REPORT);
    EXPECT_NE(style & LVS_SINGLESEL, 0);
    EXPECT_NE(style & LVS_EDITLABELS, 0);
    EXPECT_NE(style & LVS_NOSORTHEADER, 0);
    EXPECT_EQ(style & LVS_SHOWSELALWAYS, 0);  // the selection hides while the list has no focus
    EXPECT_EQ(style & LVS_NOCOLUMNHEADER, 0);
    const auto extended = static_cast<DWORD>(::SendMessageA(report, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(extended & (LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT), DWORD{LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT});
    EXPECT_EQ(extended & (LVS_EX_INFOTIP | LVS_EX_LABELTIP), 0u);  // no hints
    const HWND header = reinterpret_cast<HWND>(::SendMessageA(report, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(::GetWindowLongA(header, GWL_STYLE) & HDS_BUTTONS, 0);  // clicking a header does nothing
}

// File (Open, separator, Exit) and Help (About), access keys on the first letters, no shortcut.
TEST_F(TpMainTest, Menu)
{
    start("a\n");
    const HMENU bar = ::GetMenu(main());
    ASSERT_EQ(::GetMenuItemCount(bar), 2);
    const auto itemText = [](HMENU menu, int at) {
        char text[64] = {};
        ::GetMenuStringA(menu, static_cast<UINT>(at), text, sizeof text, MF_BYPOSITION);
        return std::string(text);
    };
    EXPECT_EQ(itemText(bar, 0), "&File");
    EXPECT_EQ(itemText(bar, 1), "&Help");
    const HMENU file = ::GetSubMenu(bar, 0);
    const HMENU help = ::GetSubMenu(bar, 1);
    ASSERT_EQ(::GetMenuItemCount(file), 3);
    EXPECT_EQ(itemText(file, 0), "&Open");
    EXPECT_EQ(::GetMenuItemID(file, 0), static_cast<UINT>(kOpen1));
    EXPECT_NE(::GetMenuState(file, 1, MF_BYPOSITION) & MF_SEPARATOR, 0u);
    EXPECT_EQ(itemText(file, 2), "&Exit");
    EXPECT_EQ(::GetMenuItemID(file, 2), static_cast<UINT>(kExit1));
    ASSERT_EQ(::GetMenuItemCount(help), 1);
    EXPECT_EQ(itemText(help, 0), "&About");
    EXPECT_EQ(::GetMenuItemID(help, 0), static_cast<UINT>(kAbout1));
}

// At start the focus is in the hash field; Tab goes on to the hash shown, then to the report.
TEST_F(TpMainTest, FocusOrder)
{
    start("a\n");
    ::SetForegroundWindow(main());
    ProcessPendingMessages();
    std::vector<int> order;
    for (int step = 0; step < 3; ++step) {
        order.push_back(::GetDlgCtrlID(::GetFocus()));
        ::PostMessageA(::GetFocus(), WM_KEYDOWN, VK_TAB, 0);
        ::PostMessageA(::GetFocus(), WM_KEYUP, VK_TAB, 0);
        ProcessPendingMessages();
    }
    EXPECT_EQ(order, (std::vector<int>{kHashStringId, kStrHashId, kReportId}));
}

struct HashCase {
    const char *name;
    std::string typed;
    const char *shown;
};

void PrintTo(const HashCase &c, std::ostream *out)
{
    *out << c.name;
}

class HashFieldTest : public WindowsTest, public ::testing::WithParamInterface<HashCase> {};

// Typed key by key, the hash of the text exactly as it stands: nothing trimmed or folded, every
// digit shown.
TEST_P(HashFieldTest, ShowsTheHashOfWhatIsTyped)
{
    start("a\n");
    const HWND field = Control(main(), kHashStringId);
    for (const char c : GetParam().typed)
        ::SendMessageA(field, WM_CHAR, static_cast<unsigned char>(c), 0);
    EXPECT_EQ(TextOf(field), GetParam().typed);
    EXPECT_EQ(TextOf(Control(main(), kStrHashId)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    TpMainTest, HashFieldTest,
    ::testing::Values(HashCase{"lower_case", "a", "E40C292C"}, HashCase{"upper_case_not_folded", "A", "C40BF6CC"},
                      HashCase{"trailing_blank_counts_leading_zero_shown", "a ", "0B249DE4"},
                      HashCase{"blanks_only_are_not_empty", "   ", "87384657"},
                      HashCase{"two_leading_zeros", "cfx", "0076912C"},
                      HashCase{"8_bit_text_of_the_system", "\xE9", "6C0B6C44"}),
    [](const ::testing::TestParamInfo<HashCase> &row) { return std::string(row.param.name); });

TEST_F(TpMainTest, HashFieldEmptiedIsCleared)
{
    start("a\n");
    const HWND field = Control(main(), kHashStringId);
    const HWND hash = Control(main(), kStrHashId);
    for (const char c : {'a', 'b'})
        ::SendMessageA(field, WM_CHAR, static_cast<WPARAM>(c), 0);
    EXPECT_EQ(TextOf(hash), "4D2505CA");
    ::SendMessageA(field, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(TextOf(hash), "E40C292C");
    ::SendMessageA(field, WM_CHAR, VK_BACK, 0);
    EXPECT_EQ(TextOf(hash), "");
}

TEST_F(TpMainTest, HashShownCannotBeTypedInto)
{
    start("a\n");
    const HWND hash = Control(main(), kStrHashId);
    EXPECT_NE(::GetWindowLongA(hash, GWL_STYLE) & ES_READONLY, 0);
    ::SendMessageA(hash, WM_CHAR, 'x', 0);
    EXPECT_EQ(TextOf(hash), "");
}

// The real open dialog, as Open sets it up: its title, its one filter, no read-only box, the
// program's folder; cancelled, it changes nothing.
TEST_F(TpMainTest, OpenDialog)
{
    start("a\n");
    std::vector<std::string> seen;
    answers().onFileDialog = [&](HWND dialog) {
        char folder[MAX_PATH] = {};
        ::SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        char filter[128] = {};
        const HWND filters = ::GetDlgItem(dialog, cmb1);
        ::SendMessageA(filters, CB_GETLBTEXT, static_cast<WPARAM>(::SendMessageA(filters, CB_GETCURSEL, 0, 0)),
                       reinterpret_cast<LPARAM>(filter));
        const HWND readOnly = ::GetDlgItem(dialog, chx1);
        seen = {TextOf(dialog), std::string(folder) + "\\", filter,
                std::to_string(::SendMessageA(filters, CB_GETCOUNT, 0, 0)),
                std::to_string(readOnly != nullptr && ::IsWindowVisible(readOnly))};
    };
    Choose(main(), kOpen1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Open VFS archive", folder().path(), "Brimvale Archives (*.VFS)", "1",
                                              "0"}));
    EXPECT_EQ(answers().fileDialogs(), 1);
    EXPECT_EQ(TextOf(main()), "Brimvale VFS Unpacker");
    EXPECT_TRUE(answers().boxes().empty());
}

// File > Exit, the close box and the keys Alt, F, E each end the program once control is back
// in the message loop; the window stays until then.
TEST_F(TpMainTest, EndWhenIdle)
{
    for (const char *how : {"exit", "close", "keys"}) {
        SCOPED_TRACE(how);
        start("a\n");
        ::SetForegroundWindow(main());
        ProcessPendingMessages();
        if (std::string(how) == "exit") {
            Choose(main(), kExit1);
        } else if (std::string(how) == "close") {
            ::SendMessageA(main(), WM_CLOSE, 0, 0);
        } else {
            // Typed as a user types them; the menu runs its own loop until E is chosen.
            std::vector<INPUT> keys;
            for (const WORD key : {WORD{VK_MENU}, WORD{'F'}, WORD{'E'}}) {
                for (const DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
                    INPUT input{};
                    input.type = INPUT_KEYBOARD;
                    input.ki.wVk = key;
                    input.ki.dwFlags = flags;
                    keys.push_back(input);
                }
            }
            ::SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
            // The menu runs its own loop on the keys as they come, until E is chosen.
            for (int wait = 0; wait < 300 && !QuitWaiting(); ++wait) {
                MSG message;
                while (!QuitWaiting() && ::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
                    DispatchOne(message);
                ::Sleep(10);
            }
        }
        EXPECT_TRUE(::IsWindow(main()));
        EXPECT_TRUE(EndRequested());
        stop();
    }
}

}  // namespace
}  // namespace brimvale::win32::testing
