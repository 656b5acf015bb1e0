// What the tests of the real Win32 windows share: answers for every modal window, found on the
// screen as a user would see it; a program folder with its names list; and looks at the
// windows' controls through their own messages.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "win32_windows.h"

namespace brimvale::win32::testing {

// While it lives, a thread of its own watches the windows of the thread that made it and answers
// every modal window that comes up: message boxes are read and closed with OK, the open dialog
// gets `chosenFile` typed in (or is cancelled), and the About window is closed with its OK
// button. The hooks run on the watching thread, while the windows' thread waits in the modal
// window, before the answer; the watching goes on once the window answered has gone.
class ModalAnswers {
public:
    ModalAnswers();
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    std::optional<std::string> chosenFile;
    std::function<void(HWND dialog)> onFileDialog;
    // Once the dialog has taken its answer: a message posted here reaches the program in the
    // first turn of the message loop of the run that follows.
    std::function<void()> afterFileDialog;
    std::function<void(const ShownBox &)> onBox;
    // True when it closed the About window itself; else OK is pressed.
    std::function<bool(HWND about)> onAbout;

    std::vector<ShownBox> boxes() const;
    // Waits (ten seconds at most) until the watching thread is answering no window: a hook that
    // closed its window itself may still be running when the windows' thread goes on.
    void settle() const;
    int fileDialogs() const { return m_fileDialogs; }
    int abouts() const { return m_abouts; }

private:
    void watch();
    void answer(HWND window);

    DWORD m_thread;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<ShownBox> m_boxes;
    std::atomic<int> m_fileDialogs{0};
    std::atomic<int> m_abouts{0};
    std::atomic<bool> m_answering{false};
    std::set<HWND> m_answered;  // still visible since answered
    std::thread m_watcher;
};

// A folder that stands for the program's folder: the names list goes in Projects\, archives
// beside it.
class ProgramFolder {
public:
    ProgramFolder() = default;
    explicit ProgramFolder(const std::string &names) { writeNames(names); }

    void writeNames(const std::string &names);
    // The folder with its trailing separator, as the program gives it.
    std::string path() const { return m_dir.path().string() + "\\"; }
    std::filesystem::path dir() const { return m_dir.path(); }
    // Writes the archive into the folder and gives its path.
    std::string archive(const brimvale::testing::VfsWriter &writer, const std::string &name = "data.vfs") const;

private:
    brimvale::testing::TempDir m_dir;
};

// True while some handle of this process (or any other) holds the file open.
bool IsOpenHere(const std::string &path);

// The texts of the report's rows, one "name | offset | size" per row, through the list's own
// messages.
std::vector<std::string> ReportRows(HWND mainWindow);
// The text of a status panel, without the tab that centres it; `centred` tells whether it was there.
std::string PanelText(HWND mainWindow, int panel, bool *centred = nullptr);
HWND Control(HWND window, int id);
// Sends a menu command, as choosing the item does.
void Choose(HWND mainWindow, int command);
// A place relative to the client area of the window's parent.
RECT PlaceInParent(HWND control);

// Notes every caption the window is given, in order, while it lives.
class CaptionLog {
public:
    explicit CaptionLog(HWND window);
    ~CaptionLog();
    std::vector<std::string> captions;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    HWND m_window;
    HHOOK m_hook;
};

}  // namespace brimvale::win32::testing
