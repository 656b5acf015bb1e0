// Win32 folders: attributes and folders by path, and Folder, whose names are opened relative to
// its handle through the native calls of ntdll, never through a link. Texts stay 8-bit text in
// the system's code page, as the ANSI calls take them.
#include "platform.h"

#include <windows.h>
#include <winioctl.h>
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system_win32.h"

extern "C" NTSTATUS NTAPI NtQuerySecurityObject(HANDLE handle, SECURITY_INFORMATION information,
                                                PSECURITY_DESCRIPTOR descriptor, ULONG length, PULONG needed);
extern "C" NTSTATUS NTAPI NtSetSecurityObject(HANDLE handle, SECURITY_INFORMATION information,
                                              PSECURITY_DESCRIPTOR descriptor);

namespace brimvale::platform {

namespace {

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
// The symbolic links of the Linux subsystem: Windows never follows them, and neither do we.
constexpr ULONG kReparseTagLinuxSymlink = 0xA000001Du;

}  // namespace

std::uint32_t FileAttributes(const std::string &path)
{
    return ::GetFileAttributesA(path.c_str());
}

bool CreateOneFolder(const std::string &path, int *error)
{
    if (::CreateDirectoryA(path.c_str(), nullptr))
        return true;
    if (error != nullptr)
        *error = static_cast<int>(::GetLastError());
    return false;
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

// Names in open folders.
//
// A name is opened relative to the folder's handle (NtCreateFile with RootDirectory), so that
// nothing above the folder is looked up again, and with FILE_OPEN_REPARSE_POINT, so that a
// symbolic link or junction at the name is opened itself, never followed. Folders are held
// without FILE_SHARE_DELETE: while a run holds one, no one can rename or remove it, or put a
// link in its place. Opening each name by its whole path while holding the folders would do on
// Windows too, but not under Wine, where another program can still rename a folder above the
// first one held; a handle-relative open goes to the folder held wherever it now is.
//
// Wine follows Unix symbolic links even where asked not to, and shows them as the file or
// folder they lead to. What the system names an opened handle tells them apart: a name that
// was opened in place is called the folder's name and its own, and one reached through a link
// is called what the link leads to. Every name opened to be looked at, entered or removed is
// checked so; on Windows the check always agrees with the reparse flags.

namespace {

// Opens `name` in `folder` (never through a link at the name); the system's error code, or 0.
DWORD OpenAt(HANDLE folder, const std::string &name, ACCESS_MASK access, ULONG share, ULONG disposition,
             ULONG options, HANDLE &handle)
{
    std::wstring wide = Widen(name);
    if (wide.size() * sizeof(wchar_t) > 0xFFFEu)
        return ERROR_FILENAME_EXCED_RANGE;
    UNICODE_STRING text;
    text.Buffer = wide.data();
    text.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
    text.MaximumLength = text.Length;
    OBJECT_ATTRIBUTES object;
    InitializeObjectAttributes(&object, &text, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    handle = INVALID_HANDLE_VALUE;
    const NTSTATUS status =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, FILE_ATTRIBUTE_NORMAL, share, disposition,
                       options | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_REPARSE_POINT, nullptr, 0);
    if (NT_SUCCESS(status))
        return ERROR_SUCCESS;
    handle = INVALID_HANDLE_VALUE;
    const ULONG error = ::RtlNtStatusToDosError(status);
    return error != ERROR_SUCCESS ? error : ERROR_INVALID_FUNCTION;
}

class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : m_handle(handle) {}
    ~HandleCloser()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_handle);
    }
    HandleCloser(const HandleCloser &) = delete;
    HandleCloser &operator=(const HandleCloser &) = delete;
    HANDLE release() { return std::exchange(m_handle, INVALID_HANDLE_VALUE); }

private:
    HANDLE m_handle;
};

// What the system calls the open object, in its own namespace.
std::optional<std::wstring> SystemName(HANDLE handle)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()),
                                                         FILE_NAME_OPENED | VOLUME_NAME_NT);
        if (length == 0)
            return std::nullopt;
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(length + 1);  // room asked for (Wine counts it without the NUL)
    }
}

// False when `handle`, opened as `name` in `folder`, is something that a link at the name led
// to (see above). When the system cannot name the handles, the reparse flags have to do.
bool OpenedInPlace(HANDLE folder, const std::string &name, HANDLE handle)
{
    const std::optional<std::wstring> outer = SystemName(folder);
    const std::optional<std::wstring> inner = SystemName(handle);
    if (!outer || !inner)
        return true;
    std::wstring expected = *outer;
    if (expected.empty() || expected.back() != L'\\')
        expected += L'\\';
    expected += Widen(name);
    return SameName(expected, *inner);
}

bool IsLinkTag(ULONG tag)
{
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == kReparseTagLinuxSymlink;
}

// Access to a folder that names can be opened in and looked up, without the sharing that would
// let anyone rename or remove it.
constexpr ACCESS_MASK kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;
constexpr ULONG kFolderSharing = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ULONG kAnySharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

std::optional<Facts> FactsOf(HANDLE handle, DWORD &error)
{
    Facts facts;
    facts.type = ::GetFileType(handle);
    if (facts.type != FILE_TYPE_DISK)
        return facts;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(handle, &info)) {
        error = ::GetLastError();
        return std::nullopt;
    }
    facts.attributes = info.dwFileAttributes;
    facts.identity = FileIdentity{info.dwVolumeSerialNumber,
                                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if ((facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag))
            facts.tag = tag.ReparseTag;
    }
    return facts;
}

NodeKind KindOf(const Facts &facts)
{
    const bool reparsePoint = (facts.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (facts.type != FILE_TYPE_DISK || (reparsePoint && facts.tag == IO_REPARSE_TAG_AF_UNIX))
        return NodeKind::Other;
    // Other reparse points (deduplicated files, files kept in the cloud) are what they hold.
    if (reparsePoint && IsLinkTag(facts.tag))
        return NodeKind::Link;
    return (facts.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? NodeKind::Folder : NodeKind::File;
}


struct Folder::State {
    State(HANDLE folder, std::shared_ptr<const State> above) : handle(folder), parent(std::move(above)) {}
    ~State() { ::CloseHandle(handle); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    HANDLE handle;
    std::shared_ptr<const State> parent;  // kept open while this one is
};

std::optional<Folder> Folder::Open(const std::string &path, int &error)
{
    error = 0;
    const HANDLE handle = ::CreateFileA(path.c_str(), kFolderAccess | SYNCHRONIZE, kFolderSharing, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(::GetLastError());
        return std::nullopt;
    }
    HandleCloser closer(handle);
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> facts = FactsOf(handle, failure);
    if (!facts) {
        error = static_cast<int>(failure);
        return std::nullopt;
    }
    if (KindOf(*facts) != NodeKind::Folder) {
        error = ErrorCode(Condition::NotAFolder);
        return std::nullopt;
    }
    return Folder(std::make_shared<const State>(closer.release(), nullptr));
}

std::string Folder::resolvedPath() const
{
    std::vector<char> buffer(MAX_PATH + 1);
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleA(m_state->handle, buffer.data(),
                                                         static_cast<DWORD>(buffer.size()),
                                                         FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::string();
        if (length < buffer.size()) {
            std::string path(buffer.data(), length);
            // "\\?\C:\x" and "\\?\UNC\server\share\x", as the Win32 calls write them.
            if (path.rfind("\\\\?\\UNC\\", 0) == 0)
                path = "\\\\" + path.substr(8);
            else if (path.rfind("\\\\?\\", 0) == 0)
                path = path.substr(4);
            if (path.size() > 3 && path.back() == '\\')
                path.pop_back();
            return path;
        }
        buffer.resize(length + 1);  // room asked for (Wine counts it without the NUL)
    }
}

namespace {

// Why `name` cannot be used in a folder: ERROR_INVALID_NAME for a name the system would not take
// as it stands, `forDevice` for a device name such as NUL, which no folder holds; ERROR_SUCCESS
// for a name that can be used.
DWORD NameRefusal(const std::string &name, DWORD forDevice)
{
    if (!IsPlainName(name))
        return ERROR_INVALID_NAME;
    return IsDeviceName(name) ? forDevice : ERROR_SUCCESS;
}

// How a name is opened to be used as one kind of thing: what the open asks for, and the errors
// for a device's name and for anything but that kind at the name (a link among them).
struct OpenAs {
    NodeKind kind;
    ACCESS_MASK access;
    ULONG share;
    ULONG options;
    DWORD forDevice;
    DWORD otherKind;
};

// Opens `name` in `folder` as `how` says, and keeps it only when it is of the kind wanted and
// was opened in place, not through a link. The handle, with its facts in `facts` when given;
// INVALID_HANDLE_VALUE otherwise, with the system's error code or the refusal in `error`.
HANDLE OpenChecked(HANDLE folder, const std::string &name, const OpenAs &how, int &error, Facts *facts = nullptr)
{
    error = 0;
    if (const DWORD refused = NameRefusal(name, how.forDevice); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle;
    const DWORD opened = OpenAt(folder, name, how.access, how.share, FILE_OPEN, how.options, handle);
    if (opened != ERROR_SUCCESS) {
        error = static_cast<int>(opened);
        return INVALID_HANDLE_VALUE;
    }
    HandleCloser closer(handle);
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> found = FactsOf(handle, failure);
    if (!found) {
        error = static_cast<int>(failure);
        return INVALID_HANDLE_VALUE;
    }
    if (KindOf(*found) != how.kind || !OpenedInPlace(folder, name, handle)) {
        error = static_cast<int>(how.otherKind);
        return INVALID_HANDLE_VALUE;
    }
    if (facts != nullptr)
        *facts = *found;
    return closer.release();
}

}  // namespace

NodeInfo Folder::inspect(const std::string &name, int &error) const
{
    error = 0;
    NodeInfo info;
    if (!IsPlainName(name)) {
        error = ERROR_INVALID_NAME;
        return info;
    }
    if (IsDeviceName(name)) {
        info.kind = NodeKind::Other;
        return info;
    }
    HANDLE handle;
    const DWORD opened = OpenAt(m_state->handle, name, FILE_READ_ATTRIBUTES, kAnySharing, FILE_OPEN, 0, handle);
    if (opened != ERROR_SUCCESS) {
        if (!IsMissing(opened))
            error = static_cast<int>(opened);
        return info;
    }
    const HandleCloser closer(handle);
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> facts = FactsOf(handle, failure);
    if (!facts) {
        error = static_cast<int>(failure);
        return info;
    }
    info.kind = KindOf(*facts);
    if (info.kind == NodeKind::Other)
        return info;
    if (info.kind != NodeKind::Link && !OpenedInPlace(m_state->handle, name, handle))
        info.kind = NodeKind::Link;
    info.readOnly = info.kind == NodeKind::File && (facts->attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.identity = facts->identity;
    if (info.kind == NodeKind::File)
        info.size = facts->size;
    return info;
}

std::optional<Folder> Folder::openFolder(const std::string &name, int &error) const
{
    // Anything else, a link to a folder among them, is looked at again by the caller.
    const OpenAs how{NodeKind::Folder, kFolderAccess, kFolderSharing, FILE_DIRECTORY_FILE, ERROR_DIRECTORY,
                     ERROR_CANT_RESOLVE_FILENAME};
    const HANDLE handle = OpenChecked(m_state->handle, name, how, error);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return Folder(std::make_shared<const State>(handle, m_state));
}

bool Folder::makeFolder(const std::string &name, int &error) const
{
    error = 0;
    if (const DWORD refused = NameRefusal(name, ERROR_ALREADY_EXISTS); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return false;
    }
    HANDLE handle;
    const DWORD made =
        OpenAt(m_state->handle, name, FILE_LIST_DIRECTORY, kAnySharing, FILE_CREATE, FILE_DIRECTORY_FILE, handle);
    if (made != ERROR_SUCCESS) {
        error = static_cast<int>(made);
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

std::optional<File> Folder::createFile(const std::string &name, int &error) const
{
    error = 0;
    if (const DWORD refused = NameRefusal(name, ERROR_FILE_EXISTS); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return std::nullopt;
    }
    // Made only when the name is free, which never follows a link at it; not shared while it
    // is written.
    HANDLE handle;
    const DWORD made = OpenAt(m_state->handle, name, GENERIC_READ | GENERIC_WRITE, 0, FILE_CREATE,
                              FILE_NON_DIRECTORY_FILE, handle);
    if (made != ERROR_SUCCESS) {
        error = static_cast<int>(made);
        return std::nullopt;
    }
    return File(reinterpret_cast<File::Handle>(handle));
}

std::optional<std::string> Folder::linkTarget(const std::string &name) const
{
    if (!IsPlainName(name) || IsDeviceName(name))
        return std::nullopt;
    HANDLE handle;
    if (OpenAt(m_state->handle, name, FILE_READ_ATTRIBUTES, kAnySharing, FILE_OPEN, 0, handle) != ERROR_SUCCESS)
        return std::nullopt;
    const HandleCloser closer(handle);
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> facts = FactsOf(handle, failure);
    if (!facts || KindOf(*facts) == NodeKind::Other)
        return std::nullopt;
    // A link that the system followed all the same (Wine's Unix symbolic links) may lead
    // anywhere: it counts as a link whose target is unknown, which never resolves.
    if (KindOf(*facts) != NodeKind::Link)
        return OpenedInPlace(m_state->handle, name, handle) ? std::nullopt : std::optional<std::string>("");
    if (facts->tag == kReparseTagLinuxSymlink)
        return std::string();

    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!::DeviceIoControl(handle, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &size, nullptr) ||
        size < sizeof(ReparseData))
        return std::string();
    ReparseData data;
    std::memcpy(&data, buffer.data(), sizeof data);
    // A symbolic link carries a flags word before its names; a junction does not.
    std::size_t names = sizeof data;
    bool relative = false;
    if (data.ReparseTag == IO_REPARSE_TAG_SYMLINK) {
        ULONG flags = 0;
        if (names + sizeof flags > size)
            return std::string();
        std::memcpy(&flags, buffer.data() + names, sizeof flags);
        relative = (flags & kSymlinkFlagRelative) != 0;
        names += sizeof flags;
    } else if (data.ReparseTag != IO_REPARSE_TAG_MOUNT_POINT) {
        return std::string();
    }
    if (names + data.SubstituteNameOffset + data.SubstituteNameLength > size)
        return std::string();
    std::wstring target(data.SubstituteNameLength / sizeof(wchar_t), L'\0');
    std::memcpy(target.data(), buffer.data() + names + data.SubstituteNameOffset, target.size() * sizeof(wchar_t));
    if (!relative) {
        // "\??\C:\x" and "\??\UNC\server\share" in the system's own namespace.
        if (target.rfind(L"\\??\\UNC\\", 0) == 0)
            target = L"\\\\" + target.substr(8);
        else if (target.rfind(L"\\??\\", 0) == 0)
            target = target.substr(4);
    }
    return Narrow(target.data(), static_cast<int>(target.size()));
}

namespace {

// Marks the open file to be deleted when its last handle is closed (or, with `deleted` false, no
// longer); the system's error code, or 0.
DWORD MarkForDeletion(HANDLE handle, bool deleted)
{
    FILE_DISPOSITION_INFORMATION disposition{static_cast<BOOLEAN>(deleted ? TRUE : FALSE)};  // its one member
    IO_STATUS_BLOCK io{};
    const NTSTATUS status =
        ::NtSetInformationFile(handle, &io, &disposition, sizeof disposition, FileDispositionInformation);
    return NT_SUCCESS(status) ? ERROR_SUCCESS : ::RtlNtStatusToDosError(status);
}

// Removes `name` in `folder`, looked at and removed through one handle, so that what is checked
// is what goes: with `wantFolder` a folder (the system refuses one that is not empty), never a
// link to one; otherwise a file or a link itself, never a folder.
bool RemoveThroughOneHandle(HANDLE folder, const std::string &name, bool wantFolder, int &error)
{
    error = 0;
    if (const DWORD refused = NameRefusal(name, ERROR_ACCESS_DENIED); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return false;
    }
    HANDLE handle;
    const DWORD opened = OpenAt(folder, name, DELETE | FILE_READ_ATTRIBUTES, kAnySharing, FILE_OPEN,
                                wantFolder ? FILE_DIRECTORY_FILE : 0, handle);
    if (opened != ERROR_SUCCESS) {
        error = static_cast<int>(opened);
        return false;
    }
    const HandleCloser closer(handle);
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> facts = FactsOf(handle, failure);
    if (!facts) {
        error = static_cast<int>(failure);
        return false;
    }
    const NodeKind kind = KindOf(*facts);
    if (wantFolder) {
        // A link to a folder is no folder of ours: removing it would be another's call.
        if (kind != NodeKind::Folder || !OpenedInPlace(folder, name, handle)) {
            error = ERROR_DIRECTORY;
            return false;
        }
    } else {
        if (kind == NodeKind::Folder) {
            error = ErrorCode(Condition::IsAFolder);
            return false;
        }
        // Removing what a followed link leads to would remove the file outside, not the link.
        if (kind != NodeKind::Link && !OpenedInPlace(folder, name, handle)) {
            error = ERROR_CANT_RESOLVE_FILENAME;
            return false;
        }
    }
    const DWORD marked = MarkForDeletion(handle, true);
    error = static_cast<int>(marked);
    return marked == ERROR_SUCCESS;
}

}  // namespace

bool Folder::removeFile(const std::string &name, int &error) const
{
    return RemoveThroughOneHandle(m_state->handle, name, false, error);
}

bool Folder::removeFolder(const std::string &name, int &error) const
{
    return RemoveThroughOneHandle(m_state->handle, name, true, error);
}

bool OpenFoldersCanBeRemoved()
{
    // Folders are opened without delete sharing, so that their paths cannot be redirected.
    return false;
}

std::optional<std::vector<std::string>> Folder::names(int &error) const
{
    error = 0;
    // The open folder cannot be renamed or removed, so its path still leads to it.
    const std::string path = resolvedPath();
    if (path.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return std::nullopt;
    }
    WIN32_FIND_DATAA found;
    const HANDLE search = ::FindFirstFileA((path + (path.back() == '\\' ? "*" : "\\*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(::GetLastError());
        return std::nullopt;
    }
    std::vector<std::string> names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..")
            names.push_back(name);
    } while (::FindNextFileA(search, &found));
    const DWORD failure = ::GetLastError();
    ::FindClose(search);
    if (failure != ERROR_NO_MORE_FILES) {
        error = static_cast<int>(failure);
        return std::nullopt;
    }
    return names;
}

std::optional<File> Folder::openFile(const std::string &name, int &error) const
{
    const OpenAs how{NodeKind::File, GENERIC_READ, FILE_SHARE_READ, FILE_NON_DIRECTORY_FILE, ERROR_NOT_SUPPORTED,
                     ERROR_NOT_SUPPORTED};
    const HANDLE handle = OpenChecked(m_state->handle, name, how, error);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    return File(reinterpret_cast<File::Handle>(handle));
}

bool Folder::renameFile(const std::string &from, const std::string &to, bool replace, int &error) const
{
    error = 0;
    for (const std::string *name : {&from, &to}) {
        if (const DWORD refused = NameRefusal(*name, ERROR_ACCESS_DENIED); refused != ERROR_SUCCESS) {
            error = static_cast<int>(refused);
            return false;
        }
    }
    const std::string folder = resolvedPath();
    if (folder.empty()) {
        error = ERROR_PATH_NOT_FOUND;
        return false;
    }
    const std::string base = folder.back() == '\\' ? folder : folder + "\\";
    if (::MoveFileExA((base + from).c_str(), (base + to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        return true;
    error = static_cast<int>(::GetLastError());
    return false;
}

std::optional<File> Folder::makeTransientFile(const std::string &name, int &error) const
{
    error = 0;
    if (const DWORD refused = NameRefusal(name, ERROR_FILE_EXISTS); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return std::nullopt;
    }
    // Not shared, as createFile; DELETE to name it or let it go, WRITE_DAC (which its maker
    // always has) to give it the permissions of a file it replaces.
    HANDLE handle;
    const DWORD made = OpenAt(m_state->handle, name, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                              FILE_CREATE, FILE_NON_DIRECTORY_FILE, handle);
    if (made != ERROR_SUCCESS) {
        error = static_cast<int>(made);
        return std::nullopt;
    }
    // A handle closed by the system, when the process ends however it ends, deletes the file.
    if (const DWORD marked = MarkForDeletion(handle, true); marked != ERROR_SUCCESS) {
        ::CloseHandle(handle);
        int ignored = 0;
        RemoveThroughOneHandle(m_state->handle, name, false, ignored);
        error = static_cast<int>(marked);
        return std::nullopt;
    }
    return File(reinterpret_cast<File::Handle>(handle));
}

bool Folder::keepTransientFile(File &file, const std::string &to, int &error) const
{
    error = 0;
    if (const DWORD refused = NameRefusal(to, ERROR_ACCESS_DENIED); refused != ERROR_SUCCESS) {
        error = static_cast<int>(refused);
        return false;
    }
    const HANDLE handle = ToHandle(file.m_handle);
    // A file about to be deleted cannot be renamed: kept first, and given back to the system
    // should the new name be refused.
    if (const DWORD kept = MarkForDeletion(handle, false); kept != ERROR_SUCCESS) {
        error = static_cast<int>(kept);
        return false;
    }
    const std::wstring wide = Widen(to);
    const std::size_t nameBytes = wide.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFORMATION, FileName) + nameBytes + sizeof(wchar_t));
    auto *rename = reinterpret_cast<FILE_RENAME_INFORMATION *>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = m_state->handle;  // the new name is in this folder
    rename->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(rename->FileName, wide.data(), nameBytes);
    IO_STATUS_BLOCK io{};
    const NTSTATUS status = ::NtSetInformationFile(handle, &io, rename, static_cast<ULONG>(buffer.size()),
                                                   static_cast<FILE_INFORMATION_CLASS>(FileRenameInformation));
    if (NT_SUCCESS(status))
        return true;
    error = static_cast<int>(::RtlNtStatusToDosError(status));
    MarkForDeletion(handle, true);
    return false;
}

bool Folder::copyPermissions(const std::string &name, File &file, int &error) const
{
    const OpenAs how{NodeKind::File, READ_CONTROL | FILE_READ_ATTRIBUTES, kAnySharing, FILE_NON_DIRECTORY_FILE,
                     ERROR_NOT_SUPPORTED, static_cast<DWORD>(ErrorCode(Condition::NotAFile))};
    Facts facts;
    const HANDLE handle = OpenChecked(m_state->handle, name, how, error, &facts);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const HandleCloser closer(handle);
    const HANDLE target = ToHandle(file.m_handle);
    // The attributes a user gives a file; never read-only, as such a file is not replaced.
    constexpr DWORD kKept =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // times of 0 are left as they are
    basic.FileAttributes = (facts.attributes & kKept) != 0 ? facts.attributes & kKept : FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(target, FileBasicInfo, &basic, sizeof basic)) {
        error = static_cast<int>(::GetLastError());
        return false;
    }
    // The access control list as it stands, the entries inherited from above included.
    ULONG needed = 0;
    ::NtQuerySecurityObject(handle, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed > 0 ? needed : 1);
    NTSTATUS status = ::NtQuerySecurityObject(handle, DACL_SECURITY_INFORMATION, descriptor.data(),
                                              static_cast<ULONG>(descriptor.size()), &needed);
    // A file made without the right to change its list (a file of a name of its own) keeps the
    // one it was given, as the owner of a file is kept where it may not be given away.
    if (NT_SUCCESS(status))
        status = ::NtSetSecurityObject(target, DACL_SECURITY_INFORMATION, descriptor.data());
    if (!NT_SUCCESS(status) && status != static_cast<NTSTATUS>(0xC0000022L)) {  // STATUS_ACCESS_DENIED
        error = static_cast<int>(::RtlNtStatusToDosError(status));
        return false;
    }
    return true;
}

std::size_t Folder::nameLimit() const
{
    DWORD longest = 0;
    if (::GetVolumeInformationByHandleW(m_state->handle, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0) &&
        longest > 0)
        return longest;  // characters, each at least a byte
    return 255;
}

bool Folder::liesWithin(const Folder &outer) const
{
    DWORD failure = ERROR_SUCCESS;
    const std::optional<Facts> target = FactsOf(outer.m_state->handle, failure);
    const std::optional<Facts> own = FactsOf(m_state->handle, failure);
    if (!target || !own)
        return false;
    if (own->identity == target->identity)
        return true;
    // No ".." opens below a handle here: the folders above are opened by the path this one
    // really has (every link resolved), one name shorter each time, until its top.
    std::string path = resolvedPath();
    for (;;) {
        std::size_t cut = std::string::npos;
        for (std::size_t i = 0; i < path.size(); ++i) {
            if (IsSlash(path[i]))
                cut = i;
            else if (IsLeadByte(path[i]))
                ++i;
        }
        if (path.size() <= 3 || cut == std::string::npos)
            return false;
        path.resize(cut == 2 && path[1] == ':' ? 3 : cut);  // "C:\" stays a folder
        int error = 0;
        const std::optional<Folder> above = Folder::Open(path, error);
        if (!above)
            return false;
        const std::optional<Facts> facts = FactsOf(above->m_state->handle, failure);
        if (facts && facts->identity == target->identity)
            return true;
    }
}

}  // namespace brimvale::platform
