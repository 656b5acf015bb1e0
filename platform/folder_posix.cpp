// POSIX folders: attributes and folders by path, and Folder, whose names are looked at, made,
// opened and removed relative to its descriptor (the *at calls), never through a link.
#include "platform.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "system_posix.h"

namespace brimvale::platform {

std::uint32_t FileAttributes(const std::string &path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return kNoAttributes;
    // Only the folder bit matters to callers; the archive bit (0x20) stands for "a file" as it
    // does on Windows, so that no existing path reports zero bits.
    return S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0x20u;
}

bool CreateOneFolder(const std::string &path, int *error)
{
    if (::mkdir(path.c_str(), 0777) == 0)
        return true;
    if (error != nullptr)
        *error = errno;
    return false;
}

std::optional<std::vector<std::string>> FolderNames(const std::string &path)
{
    DIR *const folder = ::opendir(path.c_str());
    if (folder == nullptr)
        return std::nullopt;
    std::vector<std::string> names;
    while (const dirent *item = ::readdir(folder)) {
        const std::string name = item->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(folder);
    return names;
}

// Folders.

// A descriptor cannot be redirected, whatever happens to the folders above it: none of them
// needs to stay open.
struct Folder::State {
    explicit State(int descriptor) : fd(descriptor) {}
    ~State() { ::close(fd); }
    State(const State &) = delete;
    State &operator=(const State &) = delete;

    int fd;
};

namespace {

// Opens `name` in the folder `at` with `flags` (O_NOFOLLOW among them: never through a link at
// the name) and keeps it only where `refusal`, when given, finds nothing against what was
// opened. The descriptor; -1 otherwise, with `error` the system's code or the refusal.
int OpenChecked(int at, const std::string &name, int flags, int (*refusal)(int fd), int &error)
{
    error = 0;
    const int fd = ::openat(at, name.c_str(), flags);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    if (const int refused = refusal != nullptr ? refusal(fd) : 0; refused != 0) {
        ::close(fd);
        error = refused;
        return -1;
    }
    return fd;
}

}  // namespace

std::optional<Folder> Folder::Open(const std::string &path, int &error)
{
    error = 0;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return Folder(std::make_shared<const State>(fd));
}

std::string Folder::resolvedPath() const
{
    char buffer[PATH_MAX + 1];
    const std::string self = "/proc/self/fd/" + std::to_string(m_state->fd);
    const ssize_t length = ::readlink(self.c_str(), buffer, PATH_MAX);
    if (length <= 0 || buffer[0] != '/')
        return std::string();
    return std::string(buffer, static_cast<std::size_t>(length));
}

NodeInfo Folder::inspect(const std::string &name, int &error) const
{
    error = 0;
    NodeInfo info;
    struct stat st;
    if (::fstatat(m_state->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            error = errno;
        return info;
    }
    if (S_ISREG(st.st_mode))
        info.kind = NodeKind::File;
    else if (S_ISDIR(st.st_mode))
        info.kind = NodeKind::Folder;
    else if (S_ISLNK(st.st_mode))
        info.kind = NodeKind::Link;
    else
        info.kind = NodeKind::Other;
    // No write bit for anyone marks a read-only file, even for root.
    info.readOnly = info.kind == NodeKind::File && (st.st_mode & 0222) == 0;
    info.identity = FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    if (info.kind == NodeKind::File)
        info.size = static_cast<std::uint64_t>(st.st_size);
    return info;
}

std::optional<Folder> Folder::openFolder(const std::string &name, int &error) const
{
    // O_DIRECTORY: the system itself refuses anything but a folder.
    const int fd = OpenChecked(m_state->fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                               nullptr, error);
    if (fd < 0)
        return std::nullopt;
    return Folder(std::make_shared<const State>(fd));
}

bool Folder::makeFolder(const std::string &name, int &error) const
{
    error = 0;
    if (::mkdirat(m_state->fd, name.c_str(), 0777) == 0)
        return true;
    error = errno;
    return false;
}

std::optional<File> Folder::createFile(const std::string &name, int &error) const
{
    error = 0;
    // O_EXCL never follows a link at the name, and O_NOFOLLOW says so twice.
    const int fd =
        ::openat(m_state->fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    return File(fd);
}

std::optional<std::string> Folder::linkTarget(const std::string &name) const
{
    std::vector<char> buffer(256);
    for (;;) {
        const ssize_t length = ::readlinkat(m_state->fd, name.c_str(), buffer.data(), buffer.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < buffer.size())
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);  // perhaps cut short: once more with room to spare
    }
}

bool Folder::removeFile(const std::string &name, int &error) const
{
    error = 0;
    if (::unlinkat(m_state->fd, name.c_str(), 0) == 0)
        return true;
    error = errno;
    return false;
}

bool Folder::removeFolder(const std::string &name, int &error) const
{
    error = 0;
    // Refused for anything but an empty folder; a link at the name is never followed.
    if (::unlinkat(m_state->fd, name.c_str(), AT_REMOVEDIR) == 0)
        return true;
    error = errno;
    return false;
}

bool OpenFoldersCanBeRemoved()
{
    return true;
}

std::optional<std::vector<std::string>> Folder::names(int &error) const
{
    error = 0;
    // A folder stream of its own, so that this folder's descriptor keeps its use.
    const int fd = ::openat(m_state->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    DIR *const folder = ::fdopendir(fd);
    if (folder == nullptr) {
        error = errno;
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent *item = ::readdir(folder)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    const int failure = errno;
    ::closedir(folder);
    if (failure != 0) {
        error = failure;
        return std::nullopt;
    }
    return names;
}

std::optional<File> Folder::openFile(const std::string &name, int &error) const
{
    // O_NONBLOCK: a pipe put at the name meanwhile would hold the open until some writer came.
    const int fd = OpenChecked(m_state->fd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                               RegularFileRefusal, error);
    if (fd < 0)
        return std::nullopt;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd);
}

bool Folder::renameFile(const std::string &from, const std::string &to, bool replace, int &error) const
{
    error = 0;
    if (replace) {
        if (::renameat(m_state->fd, from.c_str(), m_state->fd, to.c_str()) == 0)
            return true;
        error = errno;
        return false;
    }
    if (::renameat2(m_state->fd, from.c_str(), m_state->fd, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    error = errno;
    if (error != EINVAL && error != ENOSYS)
        return false;
    // A file system that cannot rename without replacing: a second link made only where the
    // name is free, then the first one let go.
    if (::linkat(m_state->fd, from.c_str(), m_state->fd, to.c_str(), 0) != 0) {
        error = errno;
        return false;
    }
    error = 0;
    ::unlinkat(m_state->fd, from.c_str(), 0);
    return true;
}

std::optional<File> Folder::makeTransientFile(const std::string &, int &error) const
{
    error = 0;
#if defined(O_TMPFILE)
    const int fd = ::openat(m_state->fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0)
        return File(fd);
    error = errno;  // EOPNOTSUPP, or EISDIR from a kernel that predates it
#else
    error = EOPNOTSUPP;
#endif
    return std::nullopt;
}

bool Folder::keepTransientFile(File &file, const std::string &to, int &error) const
{
    error = 0;
    const int fd = static_cast<int>(file.m_handle);
    // Through /proc, which needs no privilege; where /proc is not mounted, AT_EMPTY_PATH does the
    // same for a process that may look up any file.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    if (::linkat(AT_FDCWD, self.c_str(), m_state->fd, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return true;
    error = errno;
    if (error == ENOENT && ::linkat(fd, "", m_state->fd, to.c_str(), AT_EMPTY_PATH) == 0) {
        error = 0;
        return true;
    }
    return false;
}

bool Folder::copyPermissions(const std::string &name, File &file, int &error) const
{
    error = 0;
    struct stat st;
    if (::fstatat(m_state->fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = ErrorCode(Condition::NotAFile);
        return false;
    }
    const int fd = static_cast<int>(file.m_handle);
    // Owner and group where the program may give a file away (root), else the group alone where it
    // may (one the user is in); what cannot be given stays the program's own.
    if (::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
    // Set after the owner, whose change would clear them. The set-ID bits are not carried over:
    // an archive is no program, and they would give the owner's rights to whoever filled the tree.
    if (::fchmod(fd, st.st_mode & 01777) != 0) {
        error = errno;
        return false;
    }
    return true;
}

std::size_t Folder::nameLimit() const
{
    const long limit = ::fpathconf(m_state->fd, _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : NAME_MAX;
}

bool Folder::liesWithin(const Folder &outer) const
{
    struct stat target;
    if (::fstat(outer.m_state->fd, &target) != 0)
        return false;
    // Each ".." is where the file system leads now (from a bind mount's top, the folder it is
    // mounted on). Opened only as places, so that a folder above that may not be read is still
    // told. Bounded, as ".." goes up by one each time until the top leads to itself.
    constexpr int kMostLevels = PATH_MAX;
    int here = ::openat(m_state->fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat at;
    bool within = false;
    for (int level = 0; here >= 0 && level < kMostLevels && ::fstat(here, &at) == 0; ++level) {
        if (at.st_dev == target.st_dev && at.st_ino == target.st_ino) {
            within = true;
            break;
        }
        const int up = ::openat(here, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above;
        const bool top = up < 0 || ::fstat(up, &above) != 0 || (above.st_dev == at.st_dev && above.st_ino == at.st_ino);
        ::close(here);
        here = up;
        if (top)
            break;
    }
    if (here >= 0)
        ::close(here);
    return within;
}

}  // namespace brimvale::platform
