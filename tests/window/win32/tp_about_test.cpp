// The About window: its texts, fonts and places, the web address that underlines under the mouse
// and opens on click, how it closes, and where it comes up.
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "win32_test_fixture.h"
#include "window_texts.h"

namespace brimvale::win32::testing {
namespace {

// Waits on the watching thread until `done` holds or `patience` (in milliseconds) has passed:
// long where something must happen, which takes a while on a busy machine, short where it must
// not.
template <class Done>
bool WaitFor(Done done, int patience = 10000)
{
    for (int wait = 0; wait < patience / 10; ++wait) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

LOGFONTA FontOf(HWND control)
{
    LOGFONTA font{};
    ::GetObjectA(reinterpret_cast<HFONT>(::SendMessageA(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font;
}

class TpAboutTest : public WindowsTest {
protected:
    void SetUp() override { start("a\n"); }
    HWND about() { return tpAbout().handle(); }
    HWND item(int id) { return ::GetDlgItem(about(), id); }
};

// Each label on one line, as wide as its text and as high as its font, in Tahoma of its size and
// the Cyrillic character set; the program's name set at creation.
TEST_F(TpAboutTest, Labels)
{
    struct Label {
        int id;
        std::string text;
        POINT place;
        int pixels;
    };
    for (const Label &l : {Label{TpAbout::kAppNameId, "Brimvale VFS Unpacker", {63, 8}, 21},
                           Label{TpAbout::kCopyrightId, kCreditText, {64, 38}, 11},
                           Label{TpAbout::kWebId, "Web :", {64, 56}, 11},
                           Label{TpAbout::kWebSiteId, kWebSiteText, {96, 56}, 11}}) {
        SCOPED_TRACE(l.text);
        const HWND label = item(l.id);
        EXPECT_EQ(TextOf(label), l.text);
        const RECT place = PlaceInParent(label);
        EXPECT_EQ(place.left, l.place.x);
        EXPECT_EQ(place.top, l.place.y);
        const LOGFONTA font = FontOf(label);
        EXPECT_STREQ(font.lfFaceName, "Tahoma");
        EXPECT_EQ(font.lfHeight, -l.pixels);
        EXPECT_EQ(font.lfCharSet, RUSSIAN_CHARSET);
        EXPECT_EQ(font.lfUnderline, 0);
        // As wide as the text drawn in that font, as high as the font (13 pixels for 11, 25 for
        // 21 with the system's Tahoma).
        const HDC dc = ::GetDC(label);
        const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(label, WM_GETFONT, 0, 0)));
        SIZE extent{};
        ::GetTextExtentPoint32A(dc, l.text.c_str(), static_cast<int>(l.text.size()), &extent);
        TEXTMETRICA metrics{};
        ::GetTextMetricsA(dc, &metrics);
        ::SelectObject(dc, previous);
        ::ReleaseDC(label, dc);
        EXPECT_EQ(place.right - place.left, extent.cx);
        EXPECT_EQ(place.bottom - place.top, metrics.tmHeight);
    }
}

TEST_F(TpAboutTest, Window)
{
    EXPECT_FALSE(::IsWindowVisible(about()));
    EXPECT_EQ(TextOf(about()), "About");
    RECT client{};
    ::GetClientRect(about(), &client);
    EXPECT_EQ(client.right, 372);
    EXPECT_EQ(client.bottom, 127);
    const LONG style = ::GetWindowLongA(about(), GWL_STYLE);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_EQ(::GetWindow(about(), GW_OWNER), main());

    const RECT icon = PlaceInParent(item(TpAbout::kIconId));
    EXPECT_EQ(icon.left, 16);
    EXPECT_EQ(icon.top, 21);
    EXPECT_EQ(icon.right - icon.left, 32);
    EXPECT_EQ(icon.bottom - icon.top, 32);
    EXPECT_NE(::SendMessageA(item(TpAbout::kIconId), STM_GETICON, 0, 0), 0);

    const RECT separator = PlaceInParent(item(TpAbout::kSeparatorId));
    EXPECT_EQ(separator.left, 8);
    EXPECT_EQ(separator.top, 88);
    EXPECT_EQ(separator.right - separator.left, 353);

    // Pure blue for the web address, the window's text colour for the others.
    const HDC dc = ::CreateCompatibleDC(nullptr);
    ::SendMessageA(about(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(item(TpAbout::kWebSiteId)));
    EXPECT_EQ(::GetTextColor(dc), RGB(0, 0, 255));
    ::SendMessageA(about(), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                   reinterpret_cast<LPARAM>(item(TpAbout::kWebId)));
    EXPECT_EQ(::GetTextColor(dc), ::GetSysColor(COLOR_WINDOWTEXT));
    ::DeleteDC(dc);

    // The hand over the web address.
    ::SendMessageA(item(TpAbout::kWebSiteId), WM_SETCURSOR, reinterpret_cast<WPARAM>(item(TpAbout::kWebSiteId)),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(::GetCursor(), ::LoadCursorA(nullptr, IDC_HAND));

    const HWND ok = item(TpAbout::kBtnOkId);
    EXPECT_EQ(TextOf(ok), "OK");
    const RECT place = PlaceInParent(ok);
    EXPECT_EQ(place.left, 288);
    EXPECT_EQ(place.top, 96);
    EXPECT_EQ(place.right - place.left, 75);
    EXPECT_EQ(place.bottom - place.top, 25);
    EXPECT_EQ(::GetWindowLongA(ok, GWL_STYLE) & BS_TYPEMASK, BS_PUSHBUTTON);  // not the default button
    std::vector<HWND> tabStops;
    for (const HWND child : Children(about())) {
        if ((::GetWindowLongA(child, GWL_STYLE) & WS_TABSTOP) != 0)
            tabStops.push_back(child);
    }
    EXPECT_EQ(tabStops, std::vector<HWND>{ok});
}

// The real pointer moved onto the address underlines it, moved off removes the underline; a
// click hands the address to the shell, and the window stays open and modal.
TEST_F(TpAboutTest, WebAddress)
{
    std::vector<std::string> opened;
    tpAbout().setShellOpen([&](HWND owner, const char *verb, const char *file, const char *parameters,
                               const char *folderName, int show) {
        opened.push_back(std::to_string(owner == nullptr) + std::to_string(verb == nullptr) + file +
                         std::to_string(parameters == nullptr) + std::to_string(folderName == nullptr) +
                         std::to_string(show == SW_SHOWNORMAL));
    });
    bool underlinedOn = false;
    bool underlinedOff = true;
    bool staleMoveLeftUnderlined = true;
    bool openAfterClick = false;
    bool mainHeld = false;
    answers().onAbout = [&](HWND window) {
        const HWND web = ::GetDlgItem(window, TpAbout::kWebSiteId);
        RECT place{};
        ::GetWindowRect(web, &place);
        // Put there again while waiting, as a hand on the mouse keeps doing: under load the
        // display can deliver a move from before the last one after it.
        underlinedOn = WaitFor([&] {
            ::SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
            return FontOf(web).lfUnderline != 0;
        });
        underlinedOff = !WaitFor([&] {
            ::SetCursorPos(place.left - 40, place.bottom + 40);
            return FontOf(web).lfUnderline == 0;
        });
        // A move that arrives after the pointer has gone: nothing stays underlined.
        ::SendMessageA(web, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
        staleMoveLeftUnderlined = !WaitFor([&] { return FontOf(web).lfUnderline == 0; }, 2000);
        const LPARAM at = MAKELPARAM(2, 2);
        ::SendMessageA(web, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(web, WM_LBUTTONUP, 0, at);
        openAfterClick = ::IsWindowVisible(window) != FALSE;
        mainHeld = !::IsWindowEnabled(main());
        return false;
    };
    Choose(main(), kAbout1);
    EXPECT_EQ(answers().abouts(), 1);
    EXPECT_TRUE(underlinedOn);
    EXPECT_FALSE(underlinedOff);
    EXPECT_FALSE(staleMoveLeftUnderlined);
    EXPECT_EQ(opened, std::vector<std::string>{"11" + std::string(kWebSiteText) + "111"});
    EXPECT_TRUE(openAfterClick);
    EXPECT_TRUE(mainHeld);
    EXPECT_TRUE(::IsWindowEnabled(main()));
    EXPECT_FALSE(::IsWindowVisible(about()));
}

// The focus starts on OK; Esc does nothing, Enter and Space press OK.
TEST_F(TpAboutTest, Closing)
{
    struct Case {
        WORD key;
        bool closes;
    };
    for (const Case &c : {Case{VK_ESCAPE, false}, Case{VK_RETURN, true}, Case{VK_SPACE, true}}) {
        SCOPED_TRACE(c.key);
        const DWORD thread = ::GetCurrentThreadId();
        HWND focus = nullptr;
        bool closed = false;
        answers().onAbout = [&](HWND window) {
            GUITHREADINFO info{};
            info.cbSize = sizeof info;
            WaitFor([&] {
                return ::GetGUIThreadInfo(thread, &info) && info.hwndActive == window &&
                       info.hwndFocus == ::GetDlgItem(window, TpAbout::kBtnOkId);
            });
            focus = info.hwndFocus;
            ::PostMessageA(focus, WM_KEYDOWN, c.key, 0);
            ::PostMessageA(focus, WM_KEYUP, c.key, static_cast<LPARAM>(0xC0000000u));
            closed = WaitFor([&] { return !::IsWindowVisible(window); }, c.closes ? 10000 : 2000);
            return closed;
        };
        Choose(main(), kAbout1);
        // The window may be gone before the hook that closed it has noted so.
        answers().settle();
        EXPECT_EQ(focus, item(TpAbout::kBtnOkId));
        EXPECT_EQ(closed, c.closes);
        EXPECT_FALSE(::IsWindowVisible(about()));
    }
    EXPECT_EQ(::GetActiveWindow(), main());
}

// Centred over the main window the first time, then where the user left it.
TEST_F(TpAboutTest, Placement)
{
    std::vector<RECT> places;
    answers().onAbout = [&](HWND window) {
        RECT place{};
        ::GetWindowRect(window, &place);
        places.push_back(place);
        if (places.size() == 1)
            ::SetWindowPos(window, nullptr, place.left + 40, place.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        return false;
    };
    Choose(main(), kAbout1);
    // Until the answering side has seen the window go, it would take the second showing, under
    // the same handle, for the first one still up, and leave it open.
    answers().settle();
    Choose(main(), kAbout1);
    ASSERT_EQ(places.size(), 2u);
    RECT mainPlace{};
    ::GetWindowRect(main(), &mainPlace);
    EXPECT_LE(std::abs((places[0].left + places[0].right) - (mainPlace.left + mainPlace.right)), 2);
    EXPECT_LE(std::abs((places[0].top + places[0].bottom) - (mainPlace.top + mainPlace.bottom)), 2);
    EXPECT_EQ(places[1].left, places[0].left + 40);
    EXPECT_EQ(places[1].top, places[0].top + 30);
    EXPECT_EQ(TextOf(item(TpAbout::kAppNameId)), "Brimvale VFS Unpacker");
}

}  // namespace
}  // namespace brimvale::win32::testing
