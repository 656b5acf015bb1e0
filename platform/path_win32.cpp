// Win32 paths and names: separators and double-byte characters, the absolute path, the folders a
// program finds its files in, how names compare (as the file system does, without regard to
// case), and which names no file can have.
#include "platform.h"

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "system_win32.h"

extern "C" ULONG NTAPI RtlIsDosDeviceName_U(PCWSTR name);

namespace brimvale::platform {

namespace {

// The code page that the ANSI file calls use: the system's, unless the program asked for the
// OEM one.
UINT FileCodePage()
{
    return ::AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

}  // namespace

std::wstring Widen(std::string_view text)
{
    if (text.empty())
        return std::wstring();
    const int length = static_cast<int>(text.size());
    const int size = ::MultiByteToWideChar(FileCodePage(), 0, text.data(), length, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size > 0 ? size : 0), L'\0');
    if (size > 0)
        ::MultiByteToWideChar(FileCodePage(), 0, text.data(), length, wide.data(), size);
    return wide;
}

std::string Narrow(const wchar_t *text, int length)
{
    const int size = ::WideCharToMultiByte(FileCodePage(), 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(FileCodePage(), 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

// Names compared as the file system compares them: character by character, without regard to
// case, whatever the user's language.
bool SameName(std::wstring_view a, std::wstring_view b)
{
    return ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// A name the Win32 calls would take for another one, or for no single name in the folder, is
// refused: blanks and dots at its end are cut off by every other program, a colon names a
// stream of a file, and separators and ".." lead elsewhere.
bool IsPlainName(const std::string &name)
{
    if (name.empty() || name.back() == '.' || name.back() == ' ')
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (IsSlash(name[i]) || name[i] == ':')
            return false;
        if (IsLeadByte(name[i]))
            ++i;
    }
    return true;
}

// True when a Win32 path ending in `name` leads to a device ("NUL", "COM1", "con.txt", ... as
// the system counts them), whatever folder it is in: that device holds the name.
bool IsDeviceName(const std::string &name)
{
    const std::wstring path = L"C:\\x\\" + Widen(name);
    return ::RtlIsDosDeviceName_U(path.c_str()) != 0;
}

bool IsPathSplitter(char c)
{
    return c == '\\' || c == ':';
}

bool IsLeadByte(char c)
{
    return ::IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
}

std::string FullPath(const std::string &path)
{
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (length == 0)
            return path;
        if (length < buffer.size())
            return std::string(buffer.data(), length);
        buffer.resize(length + 1);  // the size asked for, with its terminating NUL
    }
}

std::string ExecutableFolder()
{
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return std::string();
        if (length < buffer.size()) {
            const std::string path(buffer.data(), length);
            // Up to and including the last separator, found from the start so that the second
            // byte of a double-byte character never counts as one.
            std::size_t end = 0;
            for (std::size_t i = 0; i < path.size(); ++i) {
                if (path[i] == kSeparator)
                    end = i + 1;
                else if (IsLeadByte(path[i]))
                    ++i;
            }
            return path.substr(0, end);
        }
        buffer.resize(buffer.size() * 2);  // cut short: try again with more room
    }
}

bool PathTooLong(const std::string &path)
{
    return path.size() >= MAX_PATH;  // MAX_PATH counts the terminating NUL
}

bool IsTopFolder(const std::string &folder)
{
    return folder.size() < 3;
}

bool IsReservedName(std::string_view name)
{
    return !name.empty() && (name.back() == '.' || name.back() == ' ' || IsDeviceName(std::string(name)));
}

std::string NameKey(const std::string &path)
{
    const std::wstring wide = Widen(path);
    // Upper case as the invariant locale has it, from KERNEL32 (vfsunpack.exe needs no USER32).
    std::wstring upper(wide.size(), L'\0');
    if (!wide.empty() &&
        ::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, wide.data(), static_cast<int>(wide.size()), upper.data(),
                       static_cast<int>(upper.size())) == 0)
        upper = wide;
    return std::string(reinterpret_cast<const char *>(upper.data()), upper.size() * sizeof(wchar_t));
}

bool NamesIgnoreCase()
{
    return true;
}

std::string UserDataFolder()
{
    const char *data = std::getenv("APPDATA");
    if (data == nullptr || data[0] == '\0')
        return std::string();
    const std::string folder(data);
    return folder + (folder.back() == '\\' || folder.back() == '/' ? "" : "\\");
}

char PathListSeparator()
{
    return ';';
}

bool IsAbsolutePath(const std::string &path)
{
    if (!path.empty() && IsSlash(path.front()))
        return true;  // "\\server\share" or "\x", on the drive of the folder it is met in
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

namespace {

// An absolute path taken apart: where it starts, and the positions of its names.
struct PathStart {
    std::string drive;  // "C:", or empty for a share or a path rooted on no drive
    bool share = false;  // "\\server\share\..."; the server and share are its first names
    bool rooted = false;  // a separator follows the drive, or starts the path
    std::size_t namesAt = 0;
};

PathStart StartOf(const std::string &path)
{
    PathStart start;
    std::size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        start.drive = path.substr(0, 2);
        at = 2;
    } else if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) {
        start.share = true;
    }
    start.rooted = at < path.size() && IsSlash(path[at]);
    start.namesAt = at;
    return start;
}

// The next name at or after `at`, skipping separators and "."; empty at the end.
std::string_view NextName(const std::string &path, std::size_t &at)
{
    for (;;) {
        while (at < path.size() && IsSlash(path[at]))
            ++at;
        const std::size_t begin = at;
        while (at < path.size() && !IsSlash(path[at]))
            at += IsLeadByte(path[at]) && at + 1 < path.size() ? 2u : 1u;
        const std::string_view name(path.data() + begin, at - begin);
        if (name != ".")
            return name;
    }
}

}  // namespace

std::optional<std::string> PathBelow(const std::string &resolvedRoot, const std::string &absolutePath)
{
    // Compared name by name, as the file system compares names, so that a sibling whose name
    // merely starts with the root's last name ("C:\out2" beside "C:\out") is never taken for a
    // place inside it.
    const PathStart root = StartOf(resolvedRoot);
    const PathStart path = StartOf(absolutePath);
    if (!root.rooted || !path.rooted)
        return std::nullopt;  // "C:x" starts from a current folder that is not known here
    std::size_t inRoot = root.namesAt;
    std::size_t inPath = path.namesAt;
    const bool onNoDrive = path.drive.empty() && !path.share;
    if (onNoDrive && root.share) {
        // "\x" met on a share is "\\server\share\x": the root's own first two names.
        for (int i = 0; i < 2; ++i)
            NextName(resolvedRoot, inRoot);
    } else if (!onNoDrive) {
        if (path.share != root.share || !SameName(Widen(path.drive), Widen(root.drive)))
            return std::nullopt;
    }
    for (;;) {
        const std::string_view rootName = NextName(resolvedRoot, inRoot);
        if (rootName.empty())
            break;
        if (!SameName(Widen(NextName(absolutePath, inPath)), Widen(rootName)))
            return std::nullopt;
    }
    while (inPath < absolutePath.size() && IsSlash(absolutePath[inPath]))
        ++inPath;
    std::string rest = absolutePath.substr(inPath);
    for (char &c : rest) {
        if (c == '/')
            c = kSeparator;  // never the second byte of a character in any code page
    }
    return rest;
}

}  // namespace brimvale::platform
