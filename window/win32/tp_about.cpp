#include "tp_about.h"

#include <commctrl.h>
#include <shellapi.h>

#include <stdexcept>

#include "general_error_handler.h"
#include "message_loop.h"
#include "main_steps.h"
#include "window_font.h"
#include "window_layout.h"
#include "window_texts.h"

namespace brimvale::win32 {

namespace {

constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr COLORREF kPureBlue = RGB(0, 0, 255);
constexpr UINT kFocusOk = WM_APP + 1;

HWND MakeChild(const char *className, const char *text, DWORD style, const Place &place, HWND parent, int id,
               HINSTANCE instance)
{
    const HWND child = ::CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, place.left, place.top,
                                         place.width, place.height, parent,
                                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (child == nullptr)
        throw std::runtime_error(std::string("Cannot create the control ") + className);
    return child;
}

void OpenWithShell(HWND owner, const char *verb, const char *file, const char *parameters, const char *folder,
                   int show)
{
    // Whether the browser could be started is not reported.
    ::ShellExecuteA(owner, verb, file, parameters, folder, show);
}

}  // namespace

void TpAbout::RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = ::LoadIconA(instance, "MAINICON");
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExA(&windowClass);
}

TpAbout::TpAbout(HINSTANCE instance, HWND mainWindow)
    : m_instance(instance), m_mainWindow(mainWindow), m_shellOpen(OpenWithShell)
{
    RegisterWindowClass(instance);
    RECT frame{0, 0, kAboutClientWidth, kAboutClientHeight};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    m_window = ::CreateWindowExA(0, kClassName, kAboutTitle, kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                 frame.right - frame.left, frame.bottom - frame.top, mainWindow, nullptr, instance,
                                 this);
    if (m_window == nullptr)
        throw std::runtime_error("Cannot create the About window");
    createComponents();
    RunGuarded([this] { FormCreate(); });
}

TpAbout::~TpAbout()
{
    if (::IsWindow(m_window)) {
        ::SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    for (const HFONT font : {m_windowFont, m_labelFont, m_nameFont, m_underlinedFont}) {
        if (font != nullptr)
            ::DeleteObject(font);
    }
}

HWND TpAbout::makeLabel(int id, Corner corner, const char *text, HFONT font, DWORD style)
{
    const HWND label = MakeChild("STATIC", text, SS_LEFT | SS_NOPREFIX | style, {corner.left, corner.top, 0, 0},
                                 m_window, id, m_instance);
    ::SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    sizeToText(label);
    return label;
}

// A label is as wide as its text on one line and as high as its font.
void TpAbout::sizeToText(HWND label)
{
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(label)) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(label, text.data(), static_cast<int>(text.size()))));
    const HDC dc = ::GetDC(label);
    const HGDIOBJ previous = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageA(label, WM_GETFONT, 0, 0)));
    SIZE extent{};
    ::GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    TEXTMETRICA metrics{};
    ::GetTextMetricsA(dc, &metrics);
    ::SelectObject(dc, previous);
    ::ReleaseDC(label, dc);
    ::SetWindowPos(label, nullptr, 0, 0, extent.cx, metrics.tmHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TpAbout::createComponents()
{
    m_windowFont = MakeTahoma(kWindowFontPixels, DEFAULT_CHARSET);
    m_labelFont = MakeTahoma(kWindowFontPixels, RUSSIAN_CHARSET);
    m_underlinedFont = MakeTahoma(kWindowFontPixels, RUSSIAN_CHARSET, true);
    m_nameFont = MakeTahoma(kAppNameFontPixels, RUSSIAN_CHARSET);

    pIcon = MakeChild("STATIC", "", SS_ICON, kAboutIconPlace, m_window, kIconId, m_instance);
    pWeb = makeLabel(kWebId, kAboutWebCorner, kWebLabelText, m_labelFont);
    pCopyright = makeLabel(kCopyrightId, kAboutCreditCorner, kCreditText, m_labelFont);
    pWebSite = makeLabel(kWebSiteId, kAboutWebSiteCorner, kWebSiteText, m_labelFont, SS_NOTIFY);
    ::SetWindowSubclass(pWebSite, WebSiteProc, 0, reinterpret_cast<DWORD_PTR>(this));
    pAppName = makeLabel(kAppNameId, kAboutAppNameCorner, "", m_nameFont);
    // Neither default nor cancel button, and the only control the focus can go to.
    pBtnOk = MakeChild("BUTTON", kOkButtonText, BS_PUSHBUTTON | WS_TABSTOP, kAboutOkPlace, m_window, kBtnOkId,
                       m_instance);
    ::SendMessageA(pBtnOk, WM_SETFONT, reinterpret_cast<WPARAM>(m_windowFont), FALSE);
    // An etched line along the top of its place.
    pSeparator = MakeChild("STATIC", "", SS_OWNERDRAW, kAboutBevelPlace, m_window, kSeparatorId, m_instance);
}

void TpAbout::FormCreate()
{
    ::SetWindowTextA(pAppName, kApplicationTitle);
    sizeToText(pAppName);
    // At the system's standard icon size; the image takes the icon's size.
    const HICON icon = ::LoadIconA(m_instance, "MAINICON");
    ::SendMessageA(pIcon, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
    ::SetWindowPos(pIcon, nullptr, 0, 0, ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TpAbout::showModal()
{
    if (m_modal)
        return;
    if (!m_placed) {
        RECT main{};
        RECT own{};
        ::GetWindowRect(m_mainWindow, &main);
        ::GetWindowRect(m_window, &own);
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        ::SetWindowPos(m_window, nullptr, main.left + (main.right - main.left - width) / 2,
                       main.top + (main.bottom - main.top - height) / 2, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_placed = true;
    }
    ::EnableWindow(m_mainWindow, FALSE);
    ::ShowWindow(m_window, SW_SHOW);
    ::SetActiveWindow(m_window);
    ::SetFocus(pBtnOk);
    // Once more from the modal loop: the activation may still be under way here, and Wine has
    // been seen to end it with no focus at all.
    ::PostMessageA(m_window, kFocusOk, 0, 0);
    DialogKeysOn(m_window);
    m_modal = true;
    MSG message;
    while (m_modal) {
        const BOOL got = ::GetMessageA(&message, nullptr, 0, 0);
        if (got <= 0) {
            // The end of the program asked for: the loop that runs the program sees it too.
            if (got == 0)
                ::PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        DispatchOne(message);
    }
    m_modal = false;
    DialogKeysOff(m_window);
    // The main window is enabled before this one goes, so that it becomes the active window.
    ::EnableWindow(m_mainWindow, TRUE);
    ::SetActiveWindow(m_mainWindow);
    ::ShowWindow(m_window, SW_HIDE);
}

void TpAbout::close()
{
    if (m_modal) {
        m_modal = false;
        // Wakes the modal loop when the close came in a sent message.
        ::PostMessageA(m_window, WM_NULL, 0, 0);
    } else {
        ::ShowWindow(m_window, SW_HIDE);
    }
}

LRESULT CALLBACK TpAbout::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<TpAbout *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<TpAbout *>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcA(window, message, wParam, lParam);
    return RunGuarded<LRESULT>([&] { return self->handle(message, wParam, lParam); }, 0);
}

LRESULT CALLBACK TpAbout::WebSiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data)
{
    auto *self = reinterpret_cast<TpAbout *>(data);
    return RunGuarded<LRESULT>(
        [&]() -> LRESULT {
            switch (message) {
            case WM_SETCURSOR:
                ::SetCursor(::LoadCursorA(nullptr, IDC_HAND));
                return TRUE;
            case WM_MOUSEMOVE:
                if (!self->m_hovering) {
                    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
                    ::TrackMouseEvent(&track);
                    // A move can arrive once the pointer has left already. Wine then tracks
                    // nothing and no leave would ever come, so the address would stay
                    // underlined: it is underlined only while the tracking holds.
                    TRACKMOUSEEVENT tracking{sizeof tracking, TME_QUERY, nullptr, 0};
                    if (::TrackMouseEvent(&tracking) && tracking.hwndTrack == window &&
                        (tracking.dwFlags & TME_LEAVE) != 0) {
                        self->m_hovering = true;
                        self->pWebSiteMouseEnter();
                    }
                }
                break;
            case WM_MOUSELEAVE:
                self->m_hovering = false;
                self->pWebSiteMouseLeave();
                break;
            case WM_NCDESTROY:
                ::RemoveWindowSubclass(window, WebSiteProc, 0);
                break;
            default:
                break;
            }
            return ::DefSubclassProc(window, message, wParam, lParam);
        },
        0);
}

LRESULT TpAbout::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kBtnOkId:
            pBtnOkClick();
            return 0;
        case kWebSiteId:
            if (HIWORD(wParam) == STN_CLICKED)
                pWebSiteClick();
            return 0;
        default:
            // Esc comes as IDCANCEL and does nothing: the window has no cancel button.
            return 0;
        }
    case WM_CTLCOLORSTATIC: {
        // Labels on the window's own background, the web address in pure blue.
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, reinterpret_cast<HWND>(lParam) == pWebSite ? kPureBlue : ::GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_DRAWITEM: {
        const auto &item = *reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        if (item.hwndItem != pSeparator)
            break;
        RECT place = item.rcItem;
        ::DrawEdge(item.hDC, &place, EDGE_ETCHED, BF_TOP);
        return TRUE;
    }
    case WM_ACTIVATE:
        // The focus goes to OK, the only control that takes it, whenever the window is activated;
        // the system would give it to the window itself.
        if (LOWORD(wParam) != WA_INACTIVE)
            ::SetFocus(pBtnOk);
        return 0;
    case WM_SETFOCUS:
    case kFocusOk:
        ::SetFocus(pBtnOk);
        return 0;
    case WM_CLOSE:
        close();
        return 0;
    default:
        break;
    }
    return ::DefWindowProcA(m_window, message, wParam, lParam);
}

void TpAbout::pWebSiteClick()
{
    ProcessPendingMessages();
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(pWebSite)) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(pWebSite, text.data(), static_cast<int>(text.size()))));
    m_shellOpen(nullptr, nullptr, text.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void TpAbout::pWebSiteMouseEnter()
{
    ::SendMessageA(pWebSite, WM_SETFONT, reinterpret_cast<WPARAM>(m_underlinedFont), TRUE);
}

void TpAbout::pWebSiteMouseLeave()
{
    ::SendMessageA(pWebSite, WM_SETFONT, reinterpret_cast<WPARAM>(m_labelFont), TRUE);
}

void TpAbout::pBtnOkClick()
{
    close();
}

}  // namespace brimvale::win32
