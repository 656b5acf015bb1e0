// Win32 implementation of the platform layer: the ANSI calls, so that every text stays 8-bit
// text in the system's code page.
#include "platform.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "failure.h"

namespace brimvale::platform {

namespace {

HANDLE ToHandle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// Positioned transfers: the offset travels in the OVERLAPPED block, all 64 bits of it, and the
// handle's own file pointer is never relied on.
OVERLAPPED At(std::uint64_t position)
{
    OVERLAPPED overlapped{};
    overlapped.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
    overlapped.OffsetHigh = static_cast<DWORD>(position >> 32);
    return overlapped;
}

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

// The layout of what FSCTL_GET_REPARSE_POINT returns for symbolic links and junctions; the SDK
// keeps it in the driver headers.
struct ReparseData {
    ULONG ReparseTag;
    USHORT ReparseDataLength;
    USHORT Reserved;
    USHORT SubstituteNameOffset;
    USHORT SubstituteNameLength;
    USHORT PrintNameOffset;
    USHORT PrintNameLength;
};
constexpr ULONG kSymlinkFlagRelative = 1;

std::string Narrow(const wchar_t *text, int length)
{
    const int size = ::WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace

bool IsPathSplitter(char c)
{
    return c == '\\' || c == ':';
}

bool IsLeadByte(char c)
{
    return ::IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE;
}

std::uint32_t FileAttributes(const std::string &path)
{
    return ::GetFileAttributesA(path.c_str());
}

bool RemoveFile(const std::string &path)
{
    return ::DeleteFileA(path.c_str()) != 0;
}

bool CreateOneFolder(const std::string &path)
{
    return ::CreateDirectoryA(path.c_str(), nullptr) != FALSE;
}

std::string ErrorText(int code)
{
    char *buffer = nullptr;
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        static_cast<DWORD>(code), 0, reinterpret_cast<char *>(&buffer), 0, nullptr);
    std::string text = length > 0 && buffer != nullptr ? std::string(buffer, length) : std::string();
    ::LocalFree(buffer);
    return TrimSystemText(std::move(text));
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

std::optional<std::vector<std::string>> FolderNames(const std::string &path)
{
    std::string pattern = path;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/')
        pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::vector<std::string> names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(search, &found));
    ::FindClose(search);
    return names;
}

std::string OutOfMemoryText()
{
    return ErrorText(ERROR_NOT_ENOUGH_MEMORY);
}

std::optional<std::string> SymbolicLinkTarget(const std::string &path)
{
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return std::nullopt;
    const HANDLE handle = ::CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A reparse point whose data cannot be read may still lead anywhere (Wine shows a Unix
    // symbolic link so): it counts as a link whose target is unknown, which never resolves.
    if (handle == INVALID_HANDLE_VALUE)
        return std::string();
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const BOOL read = ::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                                        static_cast<DWORD>(buffer.size()), &size, nullptr);
    ::CloseHandle(handle);
    if (!read || size < sizeof(ReparseData))
        return std::string();

    ReparseData data;
    std::memcpy(&data, buffer.data(), sizeof data);
    // A symbolic link carries a flags word before its names; a junction does not.
    std::size_t names = sizeof data;
    bool relative = false;
    if (data.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
        ULONG flags = 0;
        std::memcpy(&flags, buffer.data() + names, sizeof flags);
        relative = (flags & kSymlinkFlagRelative) != 0;
        names += sizeof flags;
    } else if (data.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::nullopt;  // other reparse points (deduplicated files, cloud files) lead nowhere else
    }
    if (names + data.SubstituteNameOffset + data.SubstituteNameLength > size)
        return std::string();
    std::wstring target(data.SubstituteNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + names + data.SubstituteNameOffset, data.SubstituteNameLength);
    if (!relative) {
        // "\??\C:\x" and "\??\UNC\server\share" in the system's own namespace.
        if (target.rfind(L"\\??\\UNC\\", 0) == 0)
            target = L"\\\\" + target.substr(8);
        else if (target.rfind(L"\\??\\", 0) == 0)
            target = target.substr(4);
    }
    return Narrow(target.data(), static_cast<int>(target.size()));
}

// Large pages need a privilege that users do not hold; the heap it is.
LargeBlock::LargeBlock(std::size_t bytes) : m_size(bytes)
{
    if (bytes == 0)
        return;
    m_data = static_cast<char *>(std::malloc(bytes));
    if (m_data == nullptr)
        throw std::bad_alloc();
}

LargeBlock::~LargeBlock()
{
    std::free(m_data);
}

File File::OpenForReading(const std::string &path)
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        throw Failure::FileOpen(FullPath(path), ErrorText(static_cast<int>(error)));
    }
    return File(reinterpret_cast<Handle>(handle));
}

std::optional<File> File::CreateNew(const std::string &path)
{
    const HANDLE handle =
        ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
        return File(reinterpret_cast<Handle>(handle));
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
        return std::nullopt;
    throw Failure::FileCreate(FullPath(path), ErrorText(static_cast<int>(error)));
}

File File::duplicate(const std::string &path) const
{
    // A closed file's handle would read as the process itself, which duplicates fine.
    if (!isOpen())
        throw Failure::FileOpen(FullPath(path), ErrorText(ERROR_INVALID_HANDLE));
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ToHandle(m_handle), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        const DWORD error = ::GetLastError();
        throw Failure::FileOpen(FullPath(path), ErrorText(static_cast<int>(error)));
    }
    return File(reinterpret_cast<Handle>(copy));
}

File File::CreateForWriting(const std::string &path)
{
    // Windows refuses to replace a read-only file, but Wine run by root would replace it; the
    // attribute is asked first so that the rule holds wherever the program runs.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        throw Failure::FileCreate(FullPath(path), ErrorText(ERROR_ACCESS_DENIED));
    // No sharing while it is written.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        throw Failure::FileCreate(FullPath(path), ErrorText(static_cast<int>(error)));
    }
    return File(reinterpret_cast<Handle>(handle));
}

long long File::readAt(void *buffer, std::size_t count, std::uint64_t position)
{
    OVERLAPPED overlapped = At(position);
    DWORD done = 0;
    const DWORD asked = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    if (!::ReadFile(ToHandle(m_handle), buffer, asked, &done, &overlapped))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return done;
}

long long File::writeAt(const void *buffer, std::size_t count, std::uint64_t position)
{
    OVERLAPPED overlapped = At(position);
    DWORD done = 0;
    const DWORD asked = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    if (!::WriteFile(ToHandle(m_handle), buffer, asked, &done, &overlapped))
        return -1;
    return done;
}

long long File::copyRangeAt(File &, std::size_t, std::uint64_t, std::uint64_t)
{
    return -1;  // no copy between two open files here: the caller reads and writes
}

std::optional<std::uint64_t> File::size() const
{
    LARGE_INTEGER length;
    if (!::GetFileSizeEx(ToHandle(m_handle), &length))
        return std::nullopt;
    return static_cast<std::uint64_t>(length.QuadPart);
}

bool File::truncate(std::uint64_t length)
{
    // Reads and writes say where they go themselves, so the system's own file pointer is free
    // to mark the new end.
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(length);
    return ::SetFilePointerEx(ToHandle(m_handle), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(ToHandle(m_handle));
}

void File::close()
{
    if (m_handle != kNoHandle) {
        ::CloseHandle(ToHandle(m_handle));
        m_handle = kNoHandle;
    }
}

}  // namespace brimvale::platform
