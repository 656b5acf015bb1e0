// POSIX implementation of the platform layer.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <new>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "failure.h"

namespace brimvale::platform {

bool IsPathSplitter(char c)
{
    return c == kSeparator;
}

bool IsLeadByte(char)
{
    return false;
}

std::uint32_t FileAttributes(const std::string &path)
{
    struct stat st;
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        return kNoAttributes;
    // Only the folder bit matters to callers; the archive bit (0x20) stands for "a file" as it
    // does on Windows, so that no existing path reports zero bits.
    return S_ISDIR(st.st_mode) ? kDirectoryAttribute : 0x20u;
}

bool CreateOneFolder(const std::string &path)
{
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool RemoveFile(const std::string &path)
{
    return ::unlink(path.c_str()) == 0;
}

std::string ErrorText(int code)
{
    char buffer[256];
    // The GNU strerror_r may return a static string instead of filling the buffer.
    std::string text = ::strerror_r(code, buffer, sizeof buffer);
    return TrimSystemText(std::move(text));
}

std::string FullPath(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::vector<char> cwd(PATH_MAX + 1);
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    std::string full = cwd.data();
    if (full.empty() || full.back() != '/')
        full += '/';
    return full + path;
}

std::string ExecutableFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::string();
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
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

std::string OutOfMemoryText()
{
    return ErrorText(ENOMEM);
}

std::optional<std::string> SymbolicLinkTarget(const std::string &path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return std::nullopt;
    std::vector<char> buffer(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
    const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0)
        return std::nullopt;
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

LargeBlock::LargeBlock(std::size_t bytes) : m_size(bytes)
{
    if (bytes == 0)
        return;
    // Aligned to the large page and a whole number of them, so that every part of the block can
    // have one; where the system lends none, the advice is simply not taken.
    if (bytes >= kLargePage) {
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        if (rounded < bytes || ::posix_memalign(reinterpret_cast<void **>(&m_data), kLargePage, rounded) != 0)
            throw std::bad_alloc();
#if defined(MADV_HUGEPAGE)
        ::madvise(m_data, rounded, MADV_HUGEPAGE);
#endif
        return;
    }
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw Failure::FileOpen(FullPath(path), ErrorText(error));
    }
    // A folder opens for reading here, but is no file to read: refuse it as Windows does.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        throw Failure::FileOpen(FullPath(path), ErrorText(EISDIR));
    }
    return File(fd);
}

std::optional<File> File::CreateNew(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
        return File(fd);
    const int error = errno;
    if (error == EEXIST)
        return std::nullopt;
    throw Failure::FileCreate(FullPath(path), ErrorText(error));
}

File File::duplicate(const std::string &path) const
{
    const int fd = ::fcntl(static_cast<int>(m_handle), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        throw Failure::FileOpen(FullPath(path), ErrorText(error));
    }
    return File(fd);
}

File File::CreateForWriting(const std::string &path)
{
    // Most output files are new: one call makes them. Only a name that is taken already needs
    // the read-only test and the truncating open.
    if (std::optional<File> created = CreateNew(path))
        return std::move(*created);
    // No write bit for anyone marks a read-only file, which is never replaced, not even by root
    // (who could otherwise open it for writing).
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
        throw Failure::FileCreate(FullPath(path), ErrorText(EACCES));
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        throw Failure::FileCreate(FullPath(path), ErrorText(error));
    }
    return File(fd);
}

long long File::readAt(void *buffer, std::size_t count, std::uint64_t position)
{
    ssize_t n;
    do {
        n = ::pread(static_cast<int>(m_handle), buffer, count, static_cast<off_t>(position));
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

void File::close()
{
    if (m_handle != kNoHandle) {
        ::close(static_cast<int>(m_handle));
        m_handle = kNoHandle;
    }
}

}  // namespace brimvale::platform
