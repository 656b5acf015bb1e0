#include "tp_main.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "general_error_handler.h"
#include "message_loop.h"
#include "shown_text.h"
#include "tp_about.h"
#include "window_font.h"
#include "window_layout.h"
#include "window_texts.h"

namespace brimvale::win32 {

namespace {

constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
// Long enough for any path the system takes.
constexpr std::size_t kChosenPathRoom = 32768;

// The filter's name, then its pattern, each ending with a NUL, and one more NUL at the end (the
// string's own).
std::string OpenDialogFilter()
{
    std::string filter = kArchiveFilterName;
    filter += '\0';
    filter += "*.vfs";
    filter += '\0';
    return filter;
}

HWND MakeControl(DWORD extendedStyle, const char *className, DWORD style, const Place &place, HWND parent, int id,
                 HINSTANCE instance)
{
    const HWND control = ::CreateWindowExA(extendedStyle, className, "", WS_CHILD | WS_VISIBLE | style, place.left,
                                           place.top, place.width, place.height, parent,
                                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (control == nullptr)
        throw std::runtime_error(std::string("Cannot create the control ") + className);
    return control;
}

HMENU MakeMenu(HMENU &file, HMENU &help)
{
    // Access keys on the first letters, as the system would give them; no shortcut keys.
    const HMENU bar = ::CreateMenu();
    file = ::CreatePopupMenu();
    ::AppendMenuA(file, MF_STRING, kOpen1, kOpenMenuText);
    ::AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(file, MF_STRING, kExit1, kExitMenuText);
    help = ::CreatePopupMenu();
    ::AppendMenuA(help, MF_STRING, kAbout1, kAboutMenuText);
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), kFileMenuText);
    ::AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(help), kHelpMenuText);
    return bar;
}

std::string WindowText(HWND window)
{
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// Into a buffer of the control's, cut to its room.
void CopyText(const std::string &text, char *buffer, int room)
{
    if (buffer == nullptr || room <= 0)
        return;
    const std::size_t length = std::min(text.size(), static_cast<std::size_t>(room - 1));
    std::copy_n(text.data(), length, buffer);
    buffer[length] = '\0';
}

}  // namespace

void TpMain::RegisterWindowClass(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    // No icon of its own: the program's icon.
    windowClass.hIcon = ::LoadIconA(instance, "MAINICON");
    windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = kClassName;
    ::RegisterClassExA(&windowClass);
}

TpMain::TpMain(HINSTANCE instance, std::string programFolder)
    : m_instance(instance), m_steps(*this, std::move(programFolder))
{
    RegisterWindowClass(instance);
    pMenu = MakeMenu(File1, Help1);
    RECT frame{0, 0, kMainClientWidth, kMainClientHeight};
    ::AdjustWindowRectEx(&frame, kWindowStyle, TRUE, 0);
    m_window = ::CreateWindowExA(0, kClassName, "", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                                 frame.right - frame.left, frame.bottom - frame.top, nullptr, pMenu, instance, this);
    if (m_window == nullptr) {
        ::DestroyMenu(pMenu);
        throw std::runtime_error("Cannot create the main window");
    }
    createComponents();
    RunGuarded([this] { m_steps.formCreate(); });
}

TpMain::~TpMain()
{
    if (::IsWindow(m_window)) {
        ::SetWindowLongPtrA(m_window, GWLP_USERDATA, 0);
        ::DestroyWindow(m_window);
    }
    if (m_font != nullptr)
        ::DeleteObject(m_font);
}

void TpMain::createComponents()
{
    m_font = MakeTahoma(kWindowFontPixels, DEFAULT_CHARSET);

    pBar = MakeControl(0, STATUSCLASSNAMEA, CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER, kStatusBarPlace,
                       m_window, kBarId, m_instance);
    const auto panelEdges = StatusPanelEdges();
    ::SendMessageA(pBar, SB_SETPARTS, panelEdges.size(), reinterpret_cast<LPARAM>(panelEdges.data()));

    pHashString = MakeControl(WS_EX_CLIENTEDGE, "EDIT", WS_TABSTOP | ES_AUTOHSCROLL, kHashStringPlace, m_window,
                              kHashStringId, m_instance);
    pStrHash = MakeControl(WS_EX_CLIENTEDGE, "EDIT", WS_TABSTOP | ES_AUTOHSCROLL | ES_READONLY, kStrHashPlace,
                           m_window, kStrHashId, m_instance);
    // No limit of the program's own: the system's largest.
    ::SendMessageA(pHashString, EM_LIMITTEXT, 0, 0);

    // The rows live in the program and the list asks for the text it draws: a run of thousands
    // of entries costs no copy of every text into the control.
    pReport = MakeControl(WS_EX_CLIENTEDGE, WC_LISTVIEWA,
                          WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_EDITLABELS | LVS_NOSORTHEADER | LVS_OWNERDATA,
                          kReportPlace, m_window, kReportId, m_instance);
    ::SendMessageA(pReport, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT,
                   LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    for (int column = 0; column < kReportColumnCount; ++column) {
        LVCOLUMNA format{};
        format.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        format.fmt = LVCFMT_LEFT;
        format.cx = kReportColumnWidths[static_cast<std::size_t>(column)];
        format.pszText = const_cast<char *>(kReportColumnTitles[static_cast<std::size_t>(column)]);
        format.iSubItem = column;
        ::SendMessageA(pReport, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
    }

    // The window's font for every control but the status bar, which keeps the system's.
    for (const HWND control : {pHashString, pStrHash, pReport})
        ::SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(m_font), FALSE);

    m_focus = pHashString;
    DialogKeysOn(m_window);
    // Files dropped on any control come to the main window.
    ::DragAcceptFiles(m_window, TRUE);
}

void TpMain::showCentred()
{
    RECT workArea{};
    ::SystemParametersInfoA(SPI_GETWORKAREA, 0, &workArea, 0);
    RECT frame{};
    ::GetWindowRect(m_window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(m_window, nullptr, workArea.left + (workArea.right - workArea.left - width) / 2,
                   workArea.top + (workArea.bottom - workArea.top - height) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(m_window, SW_SHOW);
    ::UpdateWindow(m_window);
}

LRESULT CALLBACK TpMain::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto *self = static_cast<TpMain *>(reinterpret_cast<CREATESTRUCTA *>(lParam)->lpCreateParams);
        self->m_window = window;
        ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto *self = reinterpret_cast<TpMain *>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self == nullptr)
        return ::DefWindowProcA(window, message, wParam, lParam);
    return RunGuarded<LRESULT>([&] { return self->handle(message, wParam, lParam); }, 0);
}

LRESULT TpMain::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        if (lParam == 0) {
            switch (LOWORD(wParam)) {
            case kOpen1:
                Open1Click();
                return 0;
            case kExit1:
                Exit1Click();
                return 0;
            case kAbout1:
                About1Click();
                return 0;
            default:
                break;
            }
        } else if (reinterpret_cast<HWND>(lParam) == pHashString && HIWORD(wParam) == EN_CHANGE) {
            pHashStringChange();
            return 0;
        }
        break;
    case WM_DROPFILES:
        dropFiles(reinterpret_cast<HDROP>(wParam));
        return 0;
    case kOpenArchiveLater:
        if (!m_archivesLater.empty()) {
            const std::string path = std::move(m_archivesLater.front());
            m_archivesLater.pop_front();
            openArchive(path);
        }
        return 0;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR *>(lParam)->hwndFrom == pReport)
            return notify(*reinterpret_cast<const NMHDR *>(lParam));
        break;
    case WM_NOTIFYFORMAT:
        return NFR_ANSI;  // the program's texts are 8-bit text
    case WM_ACTIVATE:
        // The focus goes back where it was when the window was last left; the first time, to the
        // hash field.
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = ::GetFocus();
            if (focus != nullptr && ::IsChild(m_window, focus))
                m_focus = focus;
        } else if (m_focus != nullptr && ::IsWindowEnabled(m_window)) {
            ::SetFocus(m_focus);
        }
        return 0;
    case WM_CLOSE:
        // The close box asks for the end as File > Exit does: during a run the window stays
        // until the run is over. The windows are destroyed once the message loop has ended.
        RunGuarded([this] { m_steps.exit1Click(); });
        return 0;
    case WM_DESTROY:
        DialogKeysOff(m_window);
        break;
    default:
        break;
    }
    return ::DefWindowProcA(m_window, message, wParam, lParam);
}

LRESULT TpMain::notify(const NMHDR &header)
{
    switch (header.code) {
    case LVN_GETDISPINFOA: {
        LVITEMA &item = reinterpret_cast<NMLVDISPINFOA *>(const_cast<NMHDR *>(&header))->item;
        if ((item.mask & LVIF_TEXT) == 0 || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= m_rowsShown)
            return 0;
        const Row &row = m_rows[static_cast<std::size_t>(item.iItem)];
        CopyText(item.iSubItem == 0 ? row.name : item.iSubItem == 1 ? row.offset : row.size, item.pszText,
                 item.cchTextMax);
        return 0;
    }
    case LVN_BEGINLABELEDITA:
        return FALSE;  // the name can be edited
    case LVN_ENDLABELEDITA: {
        // The edit changes only the text shown.
        const LVITEMA &item = reinterpret_cast<const NMLVDISPINFOA *>(&header)->item;
        if (item.pszText == nullptr || item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= m_rowsShown)
            return FALSE;
        m_rows[static_cast<std::size_t>(item.iItem)].name = item.pszText;
        return TRUE;
    }
    case LVN_ODFINDITEMA: {
        // Typing the start of a name selects the next row whose name starts so, as in a list that
        // holds its own texts.
        const auto &find = *reinterpret_cast<const NMLVFINDITEMA *>(&header);
        return find.lvfi.psz == nullptr ? -1 : findRow(find.lvfi.psz, find.lvfi.flags, find.iStart);
    }
    case LVN_ODFINDITEMW: {
        // Some versions of the list ask in UTF-16 whatever the format agreed.
        const auto &find = *reinterpret_cast<const NMLVFINDITEMW *>(&header);
        if (find.lvfi.psz == nullptr)
            return -1;
        const int room = ::WideCharToMultiByte(CP_ACP, 0, find.lvfi.psz, -1, nullptr, 0, nullptr, nullptr);
        std::string text(static_cast<std::size_t>(std::max(room, 1)), '\0');
        ::WideCharToMultiByte(CP_ACP, 0, find.lvfi.psz, -1, text.data(), room, nullptr, nullptr);
        return findRow(text.c_str(), find.lvfi.flags, find.iStart);
    }
    default:
        return 0;
    }
}

int TpMain::findRow(const char *text, UINT flags, int start) const
{
    if ((flags & (LVFI_STRING | LVFI_PARTIAL)) == 0)
        return -1;
    const auto length = static_cast<int>(std::strlen(text));
    const auto count = static_cast<int>(m_rowsShown);
    if (count == 0)
        return -1;
    start = std::clamp(start, 0, count);
    const bool wrap = (flags & LVFI_WRAP) != 0;
    for (int step = 0; step < count; ++step) {
        int row = start + step;
        if (row >= count) {
            if (!wrap)
                break;
            row -= count;
        }
        const std::string &name = m_rows[static_cast<std::size_t>(row)].name;
        const auto nameLength = static_cast<int>(name.size());
        // In the letters of the user's language, whatever their case.
        const bool found = (flags & LVFI_PARTIAL) != 0
                               ? nameLength >= length && ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE,
                                                                          name.data(), length, text, length) ==
                                                             CSTR_EQUAL
                               : ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name.data(), nameLength,
                                                  text, length) == CSTR_EQUAL;
        if (found)
            return row;
    }
    return -1;
}

void TpMain::setCaption(const std::string &text)
{
    m_caption = text;
    if (m_progress.changed())
        showProgress();
}

void TpMain::setPanelText(StatusPanel panel, const std::string &text)
{
    m_panelTexts[static_cast<int>(panel)] = text;
    if (m_progress.changed())
        showProgress();
}

void TpMain::clearReport()
{
    ::SendMessageA(pReport, LVM_CANCELEDITLABEL, 0, 0);
    m_rows.clear();
    m_rowsShown = 0;
    ::SendMessageA(pReport, LVM_SETITEMCOUNT, 0, 0);
}

void TpMain::addReportRow(const std::string &name, const std::string &offset, const std::string &size)
{
    m_rows.push_back({ShownText(name), offset, size});
    if (m_progress.changed())
        showProgress();
}

// How often this runs during a run is ProgressPause's to say, from the time the drawing takes.
void TpMain::showProgress()
{
    const auto started = ProgressPause::Clock::now();
    if (m_progress.pending()) {
        if (m_caption != m_shownCaption) {
            ::SetWindowTextA(m_window, ShownText(m_caption).c_str());
            m_shownCaption = m_caption;
        }
        for (int i = 0; i < kStatusPanelCount; ++i) {
            if (m_panelTexts[i] == m_shownPanels[i])
                continue;
            // A tab in front centres the text in its panel.
            std::string text(1, '\t');
            text += ShownText(m_panelTexts[i]);
            ::SendMessageA(pBar, SB_SETTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.c_str()));
            m_shownPanels[i] = m_panelTexts[i];
        }
        if (m_rowsShown != m_rows.size()) {
            m_rowsShown = m_rows.size();
            ::SendMessageA(pReport, LVM_SETITEMCOUNT, m_rowsShown, LVSICF_NOSCROLL | LVSICF_NOINVALIDATEALL);
        }
        // Drawn now, so that the time it takes is known: a list view redraws itself and its
        // scroll bar for every new count, which costs far more on some displays than on others.
        if (m_progress.runGoesOn())
            ::RedrawWindow(m_window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
    const auto now = ProgressPause::Clock::now();
    m_progress.shown(now, now - started);
}

std::optional<std::string> TpMain::runOpenDialog(const std::string &initialFolder)
{
    showProgress();
    // The last choice goes in whole, so that accepting the dialog as it comes up opens that
    // archive again.
    std::string chosen = m_lastChosenFile;
    chosen.resize(kChosenPathRoom, '\0');
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = m_window;
    const std::string filter = OpenDialogFilter();
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = chosen.data();
    dialog.nMaxFile = static_cast<DWORD>(chosen.size());
    dialog.lpstrInitialDir = initialFolder.c_str();
    dialog.lpstrTitle = kOpenDialogTitle;
    // The chosen file need not exist: opening it is what fails. The program writes nothing but
    // the files it unpacks, so the choice is not added to the user's recent documents.
    // The current folder stays where it was: a folder that is current cannot be removed or
    // renamed on Windows, and the archive's folder is no business of the program once unpacked.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_DONTADDTORECENT | OFN_NOCHANGEDIR;
    if (!::GetOpenFileNameA(&dialog))
        return std::nullopt;
    chosen.resize(chosen.find('\0'));
    m_lastChosenFile = chosen;
    return chosen;
}

void TpMain::showMessageBox(const std::string &text, const std::string &title, MessageIcon icon)
{
    showProgress();
    ::MessageBoxA(m_window, ShownText(text).c_str(), ShownText(title).c_str(),
                  static_cast<UINT>(MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : MB_ICONINFORMATION)));
}

void TpMain::setOpenEnabled(bool enabled)
{
    ::EnableMenuItem(pMenu, kOpen1, static_cast<UINT>(MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED)));
    ::DragAcceptFiles(m_window, enabled ? TRUE : FALSE);
    // Open is disabled exactly while a run goes on.
    m_progress.setRunGoesOn(!enabled);
    if (enabled)
        showProgress();
    else
        m_turnTakenAt.reset();  // the first turn comes after the first entry
}

// Every look at the queue asks the system, and under Wine that is a round trip to its server,
// as long as making a small file takes. So during a run a turn after an entry looks at the queue
// only once a few milliseconds have passed since the last look: far sooner than a user could
// tell, and what waits is handled between two entries as before.
void TpMain::processEvents()
{
    const auto now = std::chrono::steady_clock::now();
    if (m_progress.due(now))
        showProgress();
    if (m_progress.runGoesOn() && m_turnTakenAt && now - *m_turnTakenAt < kTurnPause)
        return;
    ProcessPendingMessages();
    if (m_progress.runGoesOn())
        m_turnTakenAt = std::chrono::steady_clock::now();
}

void TpMain::endProgram()
{
    // The loop that runs the program ends once control is back in it.
    ::PostQuitMessage(0);
}

bool TpMain::openEnabled() const
{
    return (::GetMenuState(pMenu, kOpen1, MF_BYCOMMAND) & static_cast<UINT>(MF_GRAYED | MF_DISABLED)) == 0;
}

void TpMain::Open1Click()
{
    // A disabled item does nothing, however its command arrives.
    if (!openEnabled())
        return;
    RunGuarded([this] { m_steps.open1Click(); });
    m_steps.commandOver();
}

void TpMain::openArchiveLater(const std::string &path)
{
    m_archivesLater.push_back(path);
    ::PostMessageA(m_window, kOpenArchiveLater, 0, 0);
}

void TpMain::openArchive(const std::string &path)
{
    RunGuarded([&] { m_steps.openArchive(path); });
    m_steps.commandOver();
}

void TpMain::dropFiles(HDROP dropped)
{
    // A modal window disables the main window; a drop that was on its way then comes too late.
    std::optional<std::string> archive;
    if (::DragQueryFileA(dropped, 0xFFFFFFFF, nullptr, 0) == 1 && openEnabled() && ::IsWindowEnabled(m_window)) {
        const UINT length = ::DragQueryFileA(dropped, 0, nullptr, 0);
        std::string path(static_cast<std::size_t>(length) + 1, '\0');
        path.resize(::DragQueryFileA(dropped, 0, path.data(), length + 1));
        archive = std::move(path);
    }
    ::DragFinish(dropped);
    if (!archive) {
        ::MessageBeep(MB_OK);
        return;
    }
    openArchive(*archive);
}

void TpMain::Exit1Click()
{
    RunGuarded([this] { m_steps.exit1Click(); });
}

void TpMain::About1Click()
{
    showProgress();
    if (m_about != nullptr)
        RunGuarded([this] { m_about->showModal(); });
}

void TpMain::pHashStringChange()
{
    ::SetWindowTextA(pStrHash, HashFieldText(WindowText(pHashString)).c_str());
}

}  // namespace brimvale::win32
