/*
 * Answers modal windows from a second thread while the windows' own thread is held up in them, and
 * reads controls through window messages. The watcher polls the visible top-level windows and
 * hands each one not yet answered to a step that tells its kind, runs the hooks and then presses a
 * button or types a path. Counters and flags are atomic and the box list has a mutex, because both
 * threads use them; the set of answered windows belongs to the watcher alone.
 */
#include "win32_test_support.h"

#include <commctrl.h>

#include <chrono>

#include "tp_about.h"

namespace brimvale::win32::testing {

// The thread starts in the initialiser list, which works because m_watcher is declared last: all
// that watch() reads is already constructed.
ModalAnswers::ModalAnswers() : m_thread(::GetCurrentThreadId()), m_watcher([this] { watch(); }) {}

ModalAnswers::~ModalAnswers()
{
    // The flag is read only between passes, so an answer in progress is finished before the join
    // returns.
    m_stop = true;
    m_watcher.join();
}

std::vector<ShownBox> ModalAnswers::boxes() const
{
    const std::lock_guard lock(m_mutex);
    return m_boxes;
}

void ModalAnswers::settle() const
{
    for (int wait = 0; wait < 10000 && m_answering; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ModalAnswers::watch()
{
    while (!m_stop) {
        const std::vector<HWND> shown = TopWindows(m_thread);
        // A window answered and gone (hidden or destroyed) may come up again, under the same handle.
        for (auto it = m_answered.begin(); it != m_answered.end();) {
            if (std::find(shown.begin(), shown.end(), *it) == shown.end())
                it = m_answered.erase(it);
            else
                ++it;
        }
        for (const HWND window : shown) {
            if (!m_answered.count(window))
                answer(window);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void ModalAnswers::answer(HWND window)
{
    m_answering = true;
    // Clears the flag on every way out, the early return below included, so that settle() does not
    // wait for nothing.
    struct Done {
        std::atomic<bool> &answering;
        ~Done() { answering = false; }
    } done{m_answering};
    // The open dialog has the dialog class too, so it is tested before the message box.
    if (IsOpenDialog(window)) {
        m_answered.insert(window);
        ++m_fileDialogs;
        if (onFileDialog)
            onFileDialog(window);
        AnswerOpenDialog(window, chosenFile ? &*chosenFile : nullptr);
        if (afterFileDialog)
            afterFileDialog();
    } else if (IsDialogWindow(window) && ::GetDlgItem(window, 0xFFFF) != nullptr) {
        m_answered.insert(window);
        const ShownBox box = ReadBox(window);
        {
            // The lock ends before onBox runs, so that hook can call boxes() without a deadlock.
            const std::lock_guard lock(m_mutex);
            m_boxes.push_back(box);
        }
        if (onBox)
            onBox(box);
        PressButton(window, IDOK);
    } else if (ClassOf(window) == TpAbout::kClassName) {
        m_answered.insert(window);
        ++m_abouts;
        if (!onAbout || !onAbout(window))
            PressButton(window, IDOK);
    } else {
        // Not marked as answered, so the next pass looks again: a dialog seen before its text
        // control exists is still caught.
        return;
    }
    // A window answered and gone may come up again at once, under the same handle: it is seen as
    // new once it has gone. One that stays is not answered twice.
    for (int wait = 0; wait < 5000 && ::IsWindowVisible(window); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!::IsWindowVisible(window))
        m_answered.erase(window);
}

void ProgramFolder::writeNames(const std::string &names)
{
    // A folder that already exists is no error, so the list can be written again.
    std::filesystem::create_directories(m_dir.path() / "Projects");
    brimvale::testing::WriteFile(m_dir.path() / "Projects" / "FileNames.list", names);
}

std::string ProgramFolder::archive(const brimvale::testing::VfsWriter &writer, const std::string &name) const
{
    // Joined as bytes: the run-time library's paths take narrow names as UTF-8, the system as
    // its code page.
    const std::string path = this->path() + name;
    writer.writeTo(path);
    return path;
}

bool IsOpenHere(const std::string &path)
{
    // Asked for with no sharing at all, a file opens only when no handle holds it.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // Other failures, such as a missing file, count as not open.
    if (handle == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    ::CloseHandle(handle);
    return false;
}

HWND Control(HWND window, int id)
{
    return ::GetDlgItem(window, id);
}

std::vector<std::string> ReportRows(HWND mainWindow)
{
    const HWND report = Control(mainWindow, 203);
    const auto count = static_cast<int>(::SendMessageA(report, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::string> rows;
    for (int row = 0; row < count; ++row) {
        std::string line;
        for (int column = 0; column < 3; ++column) {
            // Longer texts are cut to 1023 characters and the terminator.
            char text[1024] = {};
            LVITEMA item{};
            item.iSubItem = column;
            item.pszText = text;
            item.cchTextMax = sizeof text;
            ::SendMessageA(report, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
            line += (column > 0 ? " | " : "") + std::string(text);
        }
        rows.push_back(line);
    }
    return rows;
}

std::string PanelText(HWND mainWindow, int panel, bool *centred)
{
    const HWND bar = Control(mainWindow, 204);
    // The high word of the reply holds the drawing style, not length. For "\tReady" the length is
    // 6, the buffer 7 with its terminator, and the result "Ready" with `centred` true.
    const auto length = LOWORD(::SendMessageA(bar, SB_GETTEXTLENGTHA, static_cast<WPARAM>(panel), 0));
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    ::SendMessageA(bar, SB_GETTEXTA, static_cast<WPARAM>(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(length);
    const bool tab = !text.empty() && text.front() == '\t';
    if (centred != nullptr)
        *centred = tab;
    return tab ? text.substr(1) : text;
}

void Choose(HWND mainWindow, int command)
{
    ::SendMessageA(mainWindow, WM_COMMAND, MAKEWPARAM(command, 0), 0);
}

RECT PlaceInParent(HWND control)
{
    // The rectangle is mapped as two points: a left edge at 110 on screen, with the parent's
    // client area starting at 100, becomes 10.
    RECT place{};
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(control), reinterpret_cast<POINT *>(&place), 2);
    return place;
}

namespace {
// A hook procedure gets no context argument, so it finds its log here; only one log can be in use
// at a time.
CaptionLog *g_captionLog = nullptr;
}

CaptionLog::CaptionLog(HWND window) : m_window(window)
{
    g_captionLog = this;
    // The hook covers the calling thread only, so the log must be made on the thread that owns the
    // window.
    m_hook = ::SetWindowsHookExA(WH_CALLWNDPROC, Hook, nullptr, ::GetCurrentThreadId());
}

CaptionLog::~CaptionLog()
{
    ::UnhookWindowsHookEx(m_hook);
    g_captionLog = nullptr;
}

LRESULT CALLBACK CaptionLog::Hook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto *call = reinterpret_cast<const CWPSTRUCT *>(lParam);
    if (code == HC_ACTION && g_captionLog != nullptr && call->hwnd == g_captionLog->m_window &&
        call->message == WM_SETTEXT && call->lParam != 0)
        g_captionLog->captions.emplace_back(reinterpret_cast<const char *>(call->lParam));
    return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace brimvale::win32::testing
