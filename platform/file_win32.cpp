// Win32 files: opening them by path, reading and writing at a position through ntdll, the
// append lock and the rest of File.
#include "platform.h"

#include <windows.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "failure.h"
#include "system_win32.h"

extern "C" NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                                     PIO_STATUS_BLOCK io, PVOID buffer, ULONG length, PLARGE_INTEGER offset,
                                     PULONG key);
extern "C" NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apcContext,
                                      PIO_STATUS_BLOCK io, const VOID *buffer, ULONG length, PLARGE_INTEGER offset,
                                      PULONG key);

namespace brimvale::platform {

namespace {

// Positioned transfers go to ntdll with the offset and no completion context. ReadFile and
// WriteFile given an OVERLAPPED block for the offset pass the block on as a completion context,
// and Wine then asks its server, once per call, whether a completion port wants to hear of it:
// one round trip more for every read and every write, most of a small entry's cost there. The
// handles are synchronous, so the call returns once the transfer is done, and the handle's own
// file pointer is never relied on.
LARGE_INTEGER At(std::uint64_t position)
{
    LARGE_INTEGER offset;
    offset.QuadPart = static_cast<LONGLONG>(position);
    return offset;
}

// The transfer's count, or -1 with the system's error code set; the end of the file is 0.
long long Transferred(NTSTATUS status, const IO_STATUS_BLOCK &io)
{
    if (NT_SUCCESS(status))
        return static_cast<long long>(io.Information);
    if (status == static_cast<NTSTATUS>(0xC0000011L))  // STATUS_END_OF_FILE
        return 0;
    ::SetLastError(::RtlNtStatusToDosError(status));
    return -1;
}

// One call moves at most this much, well inside a DWORD.
constexpr std::size_t kMaxTransfer = 1u << 30;

[[noreturn]] void ThrowOpenFailure(const std::string &path, DWORD error)
{
    throw Failure::FileOpen(FullPath(path), ErrorText(static_cast<int>(error)));
}

[[noreturn]] void ThrowCreateFailure(const std::string &path, DWORD error)
{
    throw Failure::FileCreate(FullPath(path), ErrorText(static_cast<int>(error)));
}

}  // namespace

File File::OpenForReading(const std::string &path)
{
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowOpenFailure(path, ::GetLastError());
    // Pipes and character devices are read from start to end.
    return File(reinterpret_cast<Handle>(handle), ::GetFileType(handle) != FILE_TYPE_DISK);
}

File File::OpenRegularForReading(const std::string &path)
{
    // Opening a pipe or a device returns at once, so it can be looked at before anything is
    // read. A folder is refused by the open itself.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                       nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowOpenFailure(path, ::GetLastError());
    File file(reinterpret_cast<Handle>(handle));
    DWORD refusal = ERROR_SUCCESS;
    const std::optional<Facts> facts = FactsOf(handle, refusal);
    if (facts) {
        const NodeKind kind = KindOf(*facts);
        if (kind == NodeKind::Folder)
            refusal = ERROR_ACCESS_DENIED;
        else if (kind != NodeKind::File)
            refusal = ERROR_NOT_SUPPORTED;
    }
    if (refusal != ERROR_SUCCESS) {
        file.close();
        ThrowOpenFailure(path, refusal);
    }
    return file;
}

File File::StandardInput()
{
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (input == nullptr || input == INVALID_HANDLE_VALUE)
        ThrowOpenFailure("-", ERROR_INVALID_HANDLE);
    if (!::DuplicateHandle(process, input, process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        ThrowOpenFailure("-", ::GetLastError());
    const bool sequential = ::GetFileType(copy) != FILE_TYPE_DISK;
    File file(reinterpret_cast<Handle>(copy), sequential);
    // A file given as standard input is read from where the caller left it.
    LARGE_INTEGER at{};
    if (!sequential && ::SetFilePointerEx(copy, LARGE_INTEGER{}, &at, FILE_CURRENT) && at.QuadPart > 0)
        file.seek(static_cast<std::uint64_t>(at.QuadPart));
    return file;
}

File File::OpenForAppending(const std::string &path)
{
    // Shared for reading and writing, so that other runs appending to the same list can open it
    // too; they take turns through the append lock.
    const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        ThrowOpenFailure(path, ::GetLastError());
    File file(reinterpret_cast<Handle>(handle));
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        file.close();
        ThrowOpenFailure(path, ERROR_NOT_SUPPORTED);
    }
    return file;
}

namespace {

// The append lock is a byte far beyond any real end of file: a lock on the file's own bytes
// would make other programs' reads of them fail while it is held.
OVERLAPPED AppendLockPlace()
{
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

}  // namespace

bool File::lockAppends()
{
    OVERLAPPED place = AppendLockPlace();
    return ::LockFileEx(ToHandle(m_handle), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &place) != FALSE;
}

void File::unlockAppends()
{
    OVERLAPPED place = AppendLockPlace();
    ::UnlockFileEx(ToHandle(m_handle), 0, 1, 0, &place);
}

File File::duplicate(const std::string &path) const
{
    // A closed file's handle would read as the process itself, which duplicates fine.
    if (!isOpen())
        ThrowOpenFailure(path, ERROR_INVALID_HANDLE);
    HANDLE copy = nullptr;
    const HANDLE process = ::GetCurrentProcess();
    if (!::DuplicateHandle(process, ToHandle(m_handle), process, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
        ThrowOpenFailure(path, ::GetLastError());
    return File(reinterpret_cast<Handle>(copy), m_sequential);
}

File File::CreateForWriting(const std::string &path)
{
    // Through the folder it lies in, as a run makes its files: a name that is taken is replaced
    // by a new file only when it is a file that may be written, and never through a link.
    std::size_t split = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (IsSlash(path[i]) || path[i] == ':')
            split = i + 1;
        else if (IsLeadByte(path[i]))
            ++i;
    }
    const std::string name = path.substr(split);
    // The folder without its last separator, unless that is all of a drive's root.
    std::string folderPath = split > 0 ? path.substr(0, split) : std::string(".");
    if (folderPath.size() > 3 && IsSlash(folderPath.back()))
        folderPath.pop_back();
    int error = 0;
    std::optional<Folder> folder = Folder::Open(folderPath, error);
    if (!folder)
        ThrowCreateFailure(path, IsMissing(static_cast<DWORD>(error)) ? ERROR_PATH_NOT_FOUND : static_cast<DWORD>(error));
    if (name.empty())
        ThrowCreateFailure(path, static_cast<DWORD>(ErrorCode(Condition::IsAFolder)));
    for (int attempt = 0;; ++attempt) {
        if (std::optional<File> created = folder->createFile(name, error))
            return std::move(*created);
        if (!IsNameTaken(error) || attempt == 2)
            ThrowCreateFailure(path, static_cast<DWORD>(error));
        const NodeInfo node = folder->inspect(name, error);
        if (error != 0)
            ThrowCreateFailure(path, static_cast<DWORD>(error));
        switch (node.kind) {
        case NodeKind::Missing:
            continue;  // gone meanwhile
        case NodeKind::Folder:
            ThrowCreateFailure(path, static_cast<DWORD>(ErrorCode(Condition::IsAFolder)));
        case NodeKind::Link:
        case NodeKind::Other:
            ThrowCreateFailure(path, static_cast<DWORD>(ErrorCode(Condition::NotAFile)));
        case NodeKind::File:
            break;
        }
        // Windows refuses to remove a read-only file anyway, but Wine run by root would not.
        if (node.readOnly)
            ThrowCreateFailure(path, static_cast<DWORD>(ErrorCode(Condition::ReadOnly)));
        if (!folder->removeFile(name, error) && !IsNameMissing(error))
            ThrowCreateFailure(path, static_cast<DWORD>(error));
    }
}

std::optional<FileIdentity> File::identity() const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(ToHandle(m_handle), &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

long long File::readOnceAt(void *buffer, std::size_t count, std::uint64_t position)
{
    const DWORD asked = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    if (m_sequential) {
        const long long n = ReadAsItComes(ToHandle(m_handle), buffer, asked);
        return n == -2 ? kStopped : n;
    }
    LARGE_INTEGER offset = At(position);
    IO_STATUS_BLOCK io{};
    return Transferred(::NtReadFile(ToHandle(m_handle), nullptr, nullptr, nullptr, &io, buffer, asked, &offset, nullptr),
                       io);
}

long long File::writeAt(const void *buffer, std::size_t count, std::uint64_t position)
{
    LARGE_INTEGER offset = At(position);
    IO_STATUS_BLOCK io{};
    const DWORD asked = static_cast<DWORD>(count < kMaxTransfer ? count : kMaxTransfer);
    return Transferred(::NtWriteFile(ToHandle(m_handle), nullptr, nullptr, nullptr, &io, buffer, asked, &offset, nullptr),
                       io);
}

long long File::copyRangeAt(File &, std::size_t, std::uint64_t, std::uint64_t)
{
    return -1;  // no copy between two open files here: the caller reads and writes
}

std::optional<std::uint64_t> File::size() const
{
    LARGE_INTEGER length;
    if (::GetFileType(ToHandle(m_handle)) != FILE_TYPE_DISK || !::GetFileSizeEx(ToHandle(m_handle), &length))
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

bool File::sync()
{
    m_error = 0;
    if (::FlushFileBuffers(ToHandle(m_handle)))
        return true;
    m_error = static_cast<int>(::GetLastError());
    return false;
}

int File::lastSystemError()
{
    return static_cast<int>(::GetLastError());
}

bool File::closeHandle()
{
    const bool closed = ::CloseHandle(ToHandle(m_handle)) != FALSE;
    m_handle = kNoHandle;
    return closed;
}

}  // namespace brimvale::platform
