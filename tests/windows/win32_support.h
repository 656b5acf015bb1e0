// What the Windows tests share: the system's own text for an error code, running a program
// with its output caught in files, and links made in the file system.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace brimvale::testing {

// FormatMessageA's text for `code` with the trailing blanks, line ends and full stops cut off:
// what every "Cannot open file" and "Cannot create file" message ends with. Wine's texts differ
// from Windows', so tests ask the system rather than spell them out.
inline std::string SystemText(DWORD code)
{
    char buffer[1024] = {};
    DWORD length = ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                    buffer, sizeof buffer, nullptr);
    while (length > 0 && (static_cast<unsigned char>(buffer[length - 1]) <= ' ' || buffer[length - 1] == '.'))
        --length;
    return std::string(buffer, length);
}

struct ProgramResult {
    DWORD status = 0;
    std::string out;
    std::string err;
};

// Runs `commandLine` (the program first, quoted as needed) in `folder` (empty: this one), with
// standard output and error caught, and `input` on standard input through a pipe (none: empty).
inline ProgramResult RunProgram(const std::string &commandLine, const std::string &folder = std::string(),
                                const std::string *input = nullptr)
{
    TempDir capture;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    auto open = [&](const std::string &path, DWORD access, DWORD disposition) {
        return ::CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    const HANDLE out = open(capture / "out", GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = open(capture / "err", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = INVALID_HANDLE_VALUE;
    HANDLE feed = INVALID_HANDLE_VALUE;
    if (input == nullptr) {
        in = open("NUL", GENERIC_READ, OPEN_EXISTING);
    } else if (::CreatePipe(&in, &feed, &inherit, 0)) {
        ::SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    ProgramResult result;
    if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
        if (input != nullptr) {
            // Written in pieces while the program reads, then closed: its end of the pipe then
            // reports the end.
            ::CloseHandle(std::exchange(in, INVALID_HANDLE_VALUE));
            for (std::size_t at = 0; at < input->size();) {
                DWORD written = 0;
                const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(input->size() - at, 4096));
                if (!::WriteFile(feed, input->data() + at, piece, &written, nullptr))
                    break;
                at += written;
            }
        }
        if (feed != INVALID_HANDLE_VALUE)
            ::CloseHandle(feed);
        ::WaitForSingleObject(process.hProcess, INFINITE);
        ::GetExitCodeProcess(process.hProcess, &result.status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        result.status = 0xFFFFFFFFu;
        if (feed != INVALID_HANDLE_VALUE)
            ::CloseHandle(feed);
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (in != INVALID_HANDLE_VALUE)
        ::CloseHandle(in);
    result.out = ReadFile(capture / "out");
    result.err = ReadFile(capture / "err");
    return result;
}

// True under Wine, whose ntdll exports its own functions beside the system's.
inline bool UnderWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
}

// Under Wine, the Unix path of a Windows path (whose last name need not exist yet).
inline std::string UnixPath(const std::string &path)
{
    using UnixName = char *(CDECL *)(const wchar_t *);
    // Through a pointer to no particular function, which any function pointer may be cast to.
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring wide(path.size(), L'\0');
    wide.resize(static_cast<std::size_t>(
        ::MultiByteToWideChar(CP_ACP, 0, path.data(), static_cast<int>(path.size()), wide.data(),
                              static_cast<int>(wide.size()))));
    char *name = unixName != nullptr ? unixName(wide.c_str()) : nullptr;
    if (name == nullptr)
        return std::string();
    std::string result = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return result;
}

// A path for the shell, in single quotes.
inline std::string ShellQuoted(const std::string &text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Under Wine, runs a shell script on the Unix side and returns once it has run; false when it
// failed. Wine makes no symbolic links, and a Unix program can change files that Wine's own
// rules keep Windows programs from changing. Wine starts Unix programs but gives no handle to
// wait on, so the script leaves a mark once it has run, and that is waited for.
inline bool RunOnUnixSide(const std::string &script)
{
    TempDir work;
    const std::string mark = UnixPath(work / "ran");
    const std::string file = UnixPath(work / "script.sh");
    if (mark.empty() || file.empty())
        return false;
    WriteFile(work.path() / "script.sh", "set -e\n" + script + "\ntouch " + ShellQuoted(mark) + "\n");
    std::string line = "/bin/sh " + file;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // A script of a few commands; half a minute without its mark counts as a failure.
    for (int wait = 0; wait < 3000; ++wait) {
        if (::GetFileAttributesA((work / "ran").c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        ::Sleep(10);
    }
    return false;
}

// Makes `link` a symbolic link to `target` (relative to the link's folder, or absolute), or for
// a folder where the user may make no symbolic links, a junction to it. False when the system
// makes neither (a link to a file without the right to make one).
inline bool MakeLink(const std::string &link, const std::string &target, bool folder)
{
    if (UnderWine()) {
        std::string unixTarget = target;
        if (target.size() > 1 && target[1] == ':') {
            unixTarget = UnixPath(target);
        } else {
            for (char &c : unixTarget)
                c = c == '\\' ? '/' : c;
        }
        return RunOnUnixSide("ln -s " + ShellQuoted(unixTarget) + " " + ShellQuoted(UnixPath(link)));
    }
    if (::CreateSymbolicLinkA(link.c_str(), target.c_str(),
                              (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        return true;
    if (!folder)
        return false;
    // A junction needs no right beyond the folder's, but an absolute target in the system's
    // own namespace.
    char full[MAX_PATH];
    const std::string from = link.substr(0, link.find_last_of('\\') + 1) + target;
    const DWORD length = ::GetFullPathNameA(target.size() > 1 && target[1] == ':' ? target.c_str() : from.c_str(),
                                            MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH || !::CreateDirectoryA(link.c_str(), nullptr))
        return false;
    std::wstring substitute(L"\\??\\");
    wchar_t wide[MAX_PATH];
    substitute.append(wide, static_cast<std::size_t>(::MultiByteToWideChar(CP_ACP, 0, full, static_cast<int>(length),
                                                                           wide, MAX_PATH)));
    const USHORT bytes = static_cast<USHORT>(substitute.size() * sizeof(wchar_t));
    std::vector<unsigned char> data(8 + 8 + bytes + 2 + 2, 0);
    const ULONG tag = IO_REPARSE_TAG_MOUNT_POINT;
    const USHORT length16 = static_cast<USHORT>(data.size() - 8);
    const USHORT printAt = static_cast<USHORT>(bytes + 2);
    std::memcpy(data.data(), &tag, 4);
    std::memcpy(data.data() + 4, &length16, 2);
    std::memcpy(data.data() + 10, &bytes, 2);  // the substitute name at offset 0, then its length
    std::memcpy(data.data() + 12, &printAt, 2);  // an empty print name after it
    std::memcpy(data.data() + 16, substitute.data(), bytes);
    const HANDLE handle = ::CreateFileA(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const BOOL set = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(), static_cast<DWORD>(data.size()),
                                       nullptr, 0, &returned, nullptr);
    ::CloseHandle(handle);
    return set != FALSE;
}

// Removes what lies below `folder` and is neither a file nor a folder (links, and under Wine
// Unix pipes), without following it. The run-time library cannot tell a link from what it leads
// to, so removing a folder would empty the folders its links lead to, and under Wine it does not
// come to an end at a Unix symbolic link or pipe.
inline void RemoveSpecialFilesBelow(const std::string &folder)
{
    if (UnderWine()) {
        RunOnUnixSide("find " + ShellQuoted(UnixPath(folder)) + " ! -type d ! -type f -delete");
        return;
    }
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = found.cFileName;
        const std::string path = folder + "\\" + name;
        if (name == "." || name == "..")
            continue;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
                ::RemoveDirectoryA(path.c_str());
            else
                ::DeleteFileA(path.c_str());
        } else if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            RemoveSpecialFilesBelow(path);
        }
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
}

// A fresh folder for a test that makes links or pipes in it: they go first.
class LinkedTempDir : public TempDir {
public:
    ~LinkedTempDir() { RemoveSpecialFilesBelow(path().string()); }
};

}  // namespace brimvale::testing
