// The parts of File and LargeBlock that every system shares: the file's own position, the fault
// seam, and moving a block.
#include <algorithm>
#include <utility>

#include "platform.h"

namespace brimvale::platform {

namespace {

// Shared by all files of the process and not owned here; null means that no faults are injected.
IoFaults *g_faults = nullptr;

}  // namespace

IoFaults *SetIoFaults(IoFaults *faults)
{
    // The previous seam is returned so that the caller can put it back.
    return std::exchange(g_faults, faults);
}

LargeBlock::LargeBlock(LargeBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

LargeBlock &LargeBlock::operator=(LargeBlock &&other) noexcept
{
    // Going through a local keeps a move onto itself harmless: the block goes out and is swapped
    // back in. Otherwise the block held before is left to the local's destructor.
    LargeBlock taken(std::move(other));
    std::swap(m_data, taken.m_data);
    std::swap(m_size, taken.m_size);
    return *this;
}

// The source is left without a handle, so its destructor closes nothing.
File::File(File &&other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoHandle)), m_position(other.m_position),
      m_sequential(other.m_sequential), m_readFailed(other.m_readFailed), m_readStopped(other.m_readStopped),
      m_error(other.m_error)
{
}

File &File::operator=(File &&other) noexcept
{
    // Without this test a move onto itself would close the handle and keep none.
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, kNoHandle);
        m_position = other.m_position;
        m_sequential = other.m_sequential;
        m_readFailed = other.m_readFailed;
        m_readStopped = other.m_readStopped;
        m_error = other.m_error;
    }
    return *this;
}

bool File::close()
{
    // A second close, such as the destructor's after an explicit one, succeeds and leaves m_error
    // as it was.
    if (m_handle == kNoHandle)
        return true;
    m_error = 0;
    if (!closeHandle()) {
        // Asked for at once, before another system call can overwrite the error.
        m_error = lastSystemError();
        return false;
    }
    // The handle is already closed here, so an injected failure leaks nothing.
    if (g_faults != nullptr && !g_faults->allowClose()) {
        m_error = ErrorCode(Condition::DiskFull);
        return false;
    }
    return true;
}

File::~File()
{
    // The result is lost here: a caller that must know whether closing worked calls close() itself
    // first.
    close();
}

std::size_t File::read(void *buffer, std::size_t count)
{
    const std::size_t done = readUpTo(buffer, count, m_position, false);
    m_position += done;
    return done;
}

std::size_t File::readSome(void *buffer, std::size_t count)
{
    // On a sequential file this returns after the first piece that arrives instead of waiting for
    // the whole count; on others it reads as read() does.
    const std::size_t done = readUpTo(buffer, count, m_position, m_sequential);
    m_position += done;
    return done;
}

std::size_t File::readAt(void *buffer, std::size_t count, std::uint64_t position)
{
    // The file's own position stays where it is, but the error and the two read flags are set as
    // by the other reads.
    return readUpTo(buffer, count, position, false);
}

std::size_t File::readUpTo(void *buffer, std::size_t count, std::uint64_t position, bool once)
{
    // A read that the seam cuts short stands for one that failed.
    const std::size_t asked = count;
    // With 100 bytes asked and 40 allowed, a full read gets at most 40 and then reports a fault.
    if (g_faults != nullptr)
        count = std::min(count, g_faults->allowRead(count));
    auto *out = static_cast<char *>(buffer);
    std::size_t done = 0;
    m_error = 0;
    bool stopped = false;
    while (done < count) {
        const long long n = readOnceAt(out + done, count - done, position + done);
        // Tested before the sign, so that a stop is told apart from an error and leaves m_error at
        // 0.
        if (n == kStopped) {
            stopped = true;
            break;
        }
        // Zero is the end of the file: a short count with no error and no stop means that the data
        // ended.
        if (n <= 0) {
            if (n < 0)
                m_error = lastSystemError();
            break;
        }
        done += static_cast<std::size_t>(n);
        if (once)
            break;
    }
    // Taking what has come, a read fails at the seam only once it has reached the bytes allowed.
    if (m_error == 0 && count < asked && (!once || done == count))
        m_error = ErrorCode(Condition::ReadFault);
    m_readFailed = m_error != 0;
    m_readStopped = stopped;
    return done;
}

std::size_t File::write(const void *buffer, std::size_t count)
{
    // A write that the seam cuts short stands for a disk that filled up.
    const std::size_t asked = count;
    if (g_faults != nullptr)
        count = std::min(count, g_faults->allowWrite(count));
    // Set before the loop, so that a real system error met while writing the allowed part replaces
    // it.
    m_error = count < asked ? ErrorCode(Condition::DiskFull) : 0;
    const auto *in = static_cast<const char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const long long n = writeAt(in + done, count - done, m_position + done);
        if (n <= 0) {
            if (n < 0)
                m_error = lastSystemError();
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // The position moves past what was written even when the write fell short.
    m_position += done;
    return done;
}

std::size_t File::copyFrom(File &source, std::size_t count)
{
    const std::size_t done = copyFrom(source, source.m_position, count);
    // Both positions advance by the bytes copied and no more, so the remainder can be moved by
    // reading and writing from where they stand.
    source.m_position += done;
    return done;
}

std::size_t File::copyFrom(File &source, std::uint64_t from, std::size_t count)
{
    // Faults are injected on reads and writes: while a test does so, the copy goes that way.
    if (g_faults != nullptr)
        return 0;
    std::size_t done = 0;
    while (done < count) {
        const long long n = copyRangeAt(source, count - done, from + done, m_position + done);
        // An error and the end of the source stop the copy alike, and m_error is not set. The
        // count returned is all the caller learns.
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    m_position += done;
    return done;
}

std::string ErrorTextOf(const File &file)
{
    // No error gives an empty text, which Failure::StreamRead and StreamWrite take as having no
    // reason to add.
    return file.error() != 0 ? ErrorText(file.error()) : std::string();
}

std::optional<File> Folder::createTransientFile(const std::string &name, int &error) const
{
    // The seam is asked before the system, so a refusal leaves no file behind.
    if (g_faults != nullptr && !g_faults->allowTransientFiles()) {
        error = ErrorCode(Condition::NotSupported);
        return std::nullopt;
    }
    return makeTransientFile(name, error);
}

}  // namespace brimvale::platform
