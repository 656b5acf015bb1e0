// What the tests and the driver of the Win32 windows share: finding the windows of a process or
// thread, reading a message box as it is shown, and answering the open dialog through its own
// controls, so that the program's own code runs as it does for a user.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brimvale::win32::testing {

inline std::string ClassOf(HWND window)
{
    char name[256] = {};
    ::GetClassNameA(window, name, sizeof name);
    return name;
}

inline std::string TextOf(HWND window)
{
    std::string text(static_cast<std::size_t>(::GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// The visible top-level windows of a thread (or, with `thread` 0, of the process `process`).
inline std::vector<HWND> TopWindows(DWORD thread, DWORD process = 0)
{
    struct Search {
        DWORD thread;
        DWORD process;
        std::vector<HWND> found;
    } search{thread, process, {}};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto &s = *reinterpret_cast<Search *>(data);
            DWORD owningProcess = 0;
            const DWORD owningThread = ::GetWindowThreadProcessId(window, &owningProcess);
            if ((s.thread != 0 ? owningThread == s.thread : owningProcess == s.process) && ::IsWindowVisible(window))
                s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

inline std::vector<HWND> Children(HWND parent)
{
    std::vector<HWND> found;
    ::EnumChildWindows(
        parent,
        [](HWND window, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HWND> *>(data)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

inline constexpr const char *kOpenDialogTitle = "Open VFS archive";

inline bool IsDialogWindow(HWND window)
{
    return ClassOf(window) == "#32770";
}

inline bool IsOpenDialog(HWND window)
{
    return IsDialogWindow(window) && TextOf(window) == kOpenDialogTitle;
}

// A message box as it came up.
struct ShownBox {
    std::string title;
    std::string text;
    HICON icon = nullptr;                // the picture shown beside the text
    std::vector<std::string> buttons;   // the visible buttons' texts, left to right
    HWND owner = nullptr;
    bool ownerEnabled = true;            // false while the box holds its owner
    HWND window = nullptr;
};

// Reads a message box: its title, its text (the static control 0xFFFF), its icon and buttons.
inline ShownBox ReadBox(HWND box)
{
    ShownBox shown;
    shown.window = box;
    shown.title = TextOf(box);
    const HWND text = ::GetDlgItem(box, 0xFFFF);
    shown.text = text != nullptr ? TextOf(text) : std::string();
    std::vector<std::pair<LONG, std::string>> buttons;
    for (const HWND child : Children(box)) {
        if (!::IsWindowVisible(child))
            continue;
        const std::string kind = ClassOf(child);
        if (kind == "Button") {
            RECT place{};
            ::GetWindowRect(child, &place);
            buttons.emplace_back(place.left, TextOf(child));
        } else if (kind == "Static" && (::GetWindowLongA(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON) {
            shown.icon = reinterpret_cast<HICON>(::SendMessageA(child, STM_GETICON, 0, 0));
        }
    }
    std::sort(buttons.begin(), buttons.end());
    for (const auto &button : buttons)
        shown.buttons.push_back(button.second);
    shown.owner = ::GetWindow(box, GW_OWNER);
    shown.ownerEnabled = shown.owner == nullptr || ::IsWindowEnabled(shown.owner);
    return shown;
}

// Presses the dialog's button `id` as a click would, and returns once the dialog has handled it.
inline void PressButton(HWND dialog, int id)
{
    DWORD_PTR result = 0;
    ::SendMessageTimeoutA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                          reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)), SMTO_NORMAL, 30000, &result);
}

// The open dialog's file name box: a combo box with an edit field on newer systems, an edit
// field on older ones.
inline HWND FileNameBox(HWND dialog)
{
    constexpr int kComboId = 0x47C;  // cmb13
    constexpr int kEditId = 0x480;   // edt1
    if (const HWND combo = ::GetDlgItem(dialog, kComboId); combo != nullptr && ::IsWindowVisible(combo)) {
        if (const HWND edit = ::FindWindowExA(combo, nullptr, "Edit", nullptr))
            return edit;
        return combo;
    }
    return ::GetDlgItem(dialog, kEditId);
}

// Answers the open dialog: the path typed as the file name and OK, or Cancel.
inline void AnswerOpenDialog(HWND dialog, const std::string *path)
{
    if (path == nullptr) {
        PressButton(dialog, IDCANCEL);
        return;
    }
    ::SendMessageA(FileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path->c_str()));
    PressButton(dialog, IDOK);
}

}  // namespace brimvale::win32::testing
