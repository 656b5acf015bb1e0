// What the Win32 files of the platform layer share: the helpers that serve more than one of its
// concerns. For platform/ alone; the rest of the program knows platform.h only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform.h"

namespace brimvale::platform {

// A File's handle as the system's calls take it.
inline HANDLE ToHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Paths and names (path_win32.cpp).

// Either separator that the Win32 calls take in a path.
inline bool IsSlash(char c)
{
    return c == '\\' || c == '/';
}
// Text in the code page of the ANSI file calls, as the wide calls take it, and back.
std::wstring Widen(std::string_view text);
std::string Narrow(const wchar_t *text, int length);
// True when two names are one to the file system: equal but for case, whatever the language.
bool SameName(std::wstring_view a, std::wstring_view b);
// True for a name that the Win32 calls take as it stands, for one name in one folder.
bool IsPlainName(const std::string &name);
// True for a name that leads to a device ("NUL", "COM1", "con.txt", ...) in every folder.
bool IsDeviceName(const std::string &name);

// Names in open folders (folder_win32.cpp).

// The facts about an open name that its kind follows from.
struct Facts {
    DWORD attributes = 0;
    ULONG tag = 0;  // the reparse tag, when it is a reparse point
    DWORD type = FILE_TYPE_DISK;
    FileIdentity identity;
    std::uint64_t size = 0;
};
// The facts about the open `handle`; nothing, with the system's error code in `error`, when it
// cannot tell them.
std::optional<Facts> FactsOf(HANDLE handle, DWORD &error);
// What the facts make the name: a link (a symbolic link, a junction), a folder, a file, or
// something else (a pipe, a device, a socket).
NodeKind KindOf(const Facts &facts);

// Process and signals (process_win32.cpp).

// Waits in ReadFile on `handle` for whatever comes, registered for a stop to cut short: the
// bytes read, 0 at the end, -1 on an error and -2 when a stop cut the wait short.
long long ReadAsItComes(HANDLE handle, void *buffer, DWORD asked);

// Errors (error_win32.cpp).

// True when the error says that the name, or a folder on its way, is not there.
bool IsMissing(DWORD error);

}  // namespace brimvale::platform
