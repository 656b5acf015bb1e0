// POSIX files: opening them by path, reading and writing at a position (pread, pwrite), copies
// inside the kernel, the append lock and the rest of File.
#include "platform.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "failure.h"
#include "system_posix.h"

namespace brimvale::platform {

namespace {

[[noreturn]] void ThrowOpenFailure(const std::string &path, int error)
{
    throw Failure::FileOpen(FullPath(path), ErrorText(error));
}

[[noreturn]] void ThrowCreateFailure(const std::string &path, int error)
{
    throw Failure::FileCreate(FullPath(path), ErrorText(error));
}

// Pipes, terminals and sockets are read from start to end; only regular files and disks have
// positions to read at.
bool IsSequential(const struct stat &st)
{
    return !S_ISREG(st.st_mode) && !S_ISBLK(st.st_mode);
}

}  // namespace

int RegularFileRefusal(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return errno;
    if (S_ISDIR(st.st_mode))
        return EISDIR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))
        return ESPIPE;  // "Illegal seek": what an archive needs, a pipe cannot do
    if (!S_ISREG(st.st_mode))
        return ENOTSUP;
    return 0;
}

File File::OpenForReading(const std::string &path)
{
    // Without O_NONBLOCK a FIFO would hold the open until some writer came, deaf to a stop: its
    // reads wait instead (see WaitForInput). Reads wait again once it is cleared.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        ThrowOpenFailure(path, errno);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // A folder opens for reading here, but is no file to read: refuse it as Windows does.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        ThrowOpenFailure(path, EISDIR);
    }
    return File(fd, IsSequential(st));
}

File File::OpenRegularForReading(const std::string &path)
{
    // Without O_NONBLOCK a FIFO would hold the open until some writer came, possibly never.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        ThrowOpenFailure(path, errno);
    if (const int refusal = RegularFileRefusal(fd); refusal != 0) {
        ::close(fd);
        ThrowOpenFailure(path, refusal);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd);
}

File File::StandardInput()
{
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowOpenFailure("-", errno);
    struct stat st;
    const bool sequential = ::fstat(fd, &st) != 0 || IsSequential(st);
    File file(fd, sequential);
    // A file given as standard input is read from where the caller left it.
    if (!sequential) {
        const off_t at = ::lseek(fd, 0, SEEK_CUR);
        file.seek(at > 0 ? static_cast<std::uint64_t>(at) : 0);
    }
    return file;
}

File File::OpenForAppending(const std::string &path)
{
    // Without O_NONBLOCK a FIFO would hold the open until some reader came, possibly never.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0)
        ThrowOpenFailure(path, errno);
    struct stat st;
    int refusal = 0;
    if (::fstat(fd, &st) != 0)
        refusal = errno;
    else if (S_ISDIR(st.st_mode))
        refusal = EISDIR;
    else if (!S_ISREG(st.st_mode))
        refusal = ENOTSUP;
    if (refusal != 0) {
        ::close(fd);
        ThrowOpenFailure(path, refusal);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return File(fd);
}

bool File::lockAppends()
{
    // flock, not fcntl's record locks: those belong to the process and go with any handle on the
    // file that it closes, such as one that reads the names list.
    int result;
    do {
        result = ::flock(static_cast<int>(m_handle), LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void File::unlockAppends()
{
    ::flock(static_cast<int>(m_handle), LOCK_UN);
}

File File::duplicate(const std::string &path) const
{
    const int fd = ::fcntl(static_cast<int>(m_handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        ThrowOpenFailure(path, errno);
    return File(fd, m_sequential);
}

File File::CreateForWriting(const std::string &path)
{
    // Most output files are new: one call makes them. A name that is taken is looked at first:
    // only a file that may be written is replaced, and by a new file, so that other links to the
    // old one keep what they hold.
    for (int attempt = 0;; ++attempt) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return File(fd);
        const int error = errno;
        if (error != EEXIST || attempt == 2)
            ThrowCreateFailure(path, error);
        struct stat st;
        if (::stat(path.c_str(), &st) != 0)
            continue;  // gone meanwhile (or a dangling link): try again
        if (S_ISDIR(st.st_mode))
            ThrowCreateFailure(path, EISDIR);
        if (!S_ISREG(st.st_mode))
            ThrowCreateFailure(path, ErrorCode(Condition::NotAFile));
        // No write bit for anyone marks a read-only file, which is never replaced, not even by
        // root (who could otherwise open it for writing).
        if ((st.st_mode & 0222) == 0)
            ThrowCreateFailure(path, EACCES);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            ThrowCreateFailure(path, errno);
    }
}

std::optional<FileIdentity> File::identity() const
{
    struct stat st;
    if (::fstat(static_cast<int>(m_handle), &st) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

long long File::readOnceAt(void *buffer, std::size_t count, std::uint64_t position)
{
    if (m_sequential && !WaitForInput(static_cast<int>(m_handle)))
        return kStopped;
    ssize_t n;
    do {
        n = m_sequential ? ::read(static_cast<int>(m_handle), buffer, count)
                         : ::pread(static_cast<int>(m_handle), buffer, count, static_cast<off_t>(position));
    } while (n < 0 && errno == EINTR);
    return n;
}

long long File::writeAt(const void *buffer, std::size_t count, std::uint64_t position)
{
    ssize_t n;
    do {
        n = ::pwrite(static_cast<int>(m_handle), buffer, count, static_cast<off_t>(position));
    } while (n < 0 && errno == EINTR);
    return n;
}

long long File::copyRangeAt(File &source, std::size_t count, std::uint64_t from, std::uint64_t to)
{
    auto in = static_cast<off_t>(from);
    auto out = static_cast<off_t>(to);
    ssize_t n;
    do {
        n = ::copy_file_range(static_cast<int>(source.m_handle), &in, static_cast<int>(m_handle), &out, count, 0);
    } while (n < 0 && errno == EINTR);
    return n;
}

std::optional<std::uint64_t> File::size() const
{
    struct stat st;
    if (::fstat(static_cast<int>(m_handle), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool File::truncate(std::uint64_t length)
{
    int result;
    do {
        result = ::ftruncate(static_cast<int>(m_handle), static_cast<off_t>(length));
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

bool File::sync()
{
    m_error = 0;
    if (::fdatasync(static_cast<int>(m_handle)) == 0)
        return true;
    m_error = errno;
    return false;
}

int File::lastSystemError()
{
    return errno;
}

bool File::closeHandle()
{
    // The descriptor is gone whatever close() says, even on EINTR: it is never closed twice.
    const int result = ::close(static_cast<int>(m_handle));
    m_handle = kNoHandle;
    return result == 0 || errno == EINTR;
}

}  // namespace brimvale::platform
