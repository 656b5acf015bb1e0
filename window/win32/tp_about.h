// The About window: the program's name and icon, a credit line and a web address that opens in
// the browser.
#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

#include "window_layout.h"

namespace brimvale::win32 {

class TpAbout {
public:
    static constexpr const char *kClassName = "TpAbout";

    // Control identifiers. The OK button is IDOK: the dialog keyboard handling sends IDOK for
    // Enter when the focused button is not the window's default, and OK is the only one.
    enum Ids : int {
        kIconId = 301,
        kWebId = 302,
        kCopyrightId = 303,
        kWebSiteId = 304,
        kAppNameId = 305,
        kSeparatorId = 306,
        kBtnOkId = IDOK,
    };

    // How the web address is handed to the shell: (owner, verb, file, parameters, folder, show
    // state), as ShellExecuteA takes them. Tests stand in for the browser here.
    using ShellOpen = std::function<void(HWND, const char *, const char *, const char *, const char *, int)>;

    // Made hidden, owned by `mainWindow`, over which it is centred the first time it is shown.
    TpAbout(HINSTANCE instance, HWND mainWindow);
    ~TpAbout();
    TpAbout(const TpAbout &) = delete;
    TpAbout &operator=(const TpAbout &) = delete;

    HWND handle() const { return m_window; }

    // Shows the window modally, every other window of the program disabled, and returns once it
    // is closed. The first showing is centred over the main window; later ones come up where it
    // was last.
    void showModal();

    void setShellOpen(ShellOpen open) { m_shellOpen = std::move(open); }

    static void RegisterWindowClass(HINSTANCE instance);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WebSiteProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                        DWORD_PTR data);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    void createComponents();
    HWND makeLabel(int id, Corner corner, const char *text, HFONT font, DWORD style = 0);
    void sizeToText(HWND label);
    void close();

    void FormCreate();
    void pWebSiteClick();
    void pWebSiteMouseEnter();
    void pWebSiteMouseLeave();
    void pBtnOkClick();

    HINSTANCE m_instance;
    HWND m_mainWindow;
    HWND m_window = nullptr;
    HWND pIcon = nullptr;
    HWND pWeb = nullptr;
    HWND pCopyright = nullptr;
    HWND pWebSite = nullptr;
    HWND pAppName = nullptr;
    HWND pBtnOk = nullptr;
    HWND pSeparator = nullptr;

    HFONT m_windowFont = nullptr;
    HFONT m_labelFont = nullptr;
    HFONT m_nameFont = nullptr;
    HFONT m_underlinedFont = nullptr;
    bool m_hovering = false;
    bool m_modal = false;
    bool m_placed = false;
    ShellOpen m_shellOpen;
};

}  // namespace brimvale::win32
