// The parts of File and LargeBlock that every system shares: the file's own position, the fault
// seam, and moving a block.
#include <algorithm>
#include <utility>

#include "platform.h"

namespace brimvale::platform {

namespace {

IoFaults *g_faults = nullptr;

}  // namespace

IoFaults *SetIoFaults(IoFaults *faults)
{
    return std::exchange(g_faults, faults);
}

LargeBlock::LargeBlock(LargeBlock &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

LargeBlock &LargeBlock::operator=(LargeBlock &&other) noexcept
{
    LargeBlock taken(std::move(other));
    std::swap(m_data, taken.m_data);
    std::swap(m_size, taken.m_size);
    return *this;
}

File::File(File &&other) noexcept
    : m_handle(std::exchange(other.m_handle, kNoHandle)), m_position(other.m_position),
      m_sequential(other.m_sequential), m_readFailed(other.m_readFailed)
{
}

File &File::operator=(File &&other) noexcept
{
    if (this != &other) {
        close();
        m_handle = std::exchange(other.m_handle, kNoHandle);
        m_position = other.m_position;
        m_sequential = other.m_sequential;
        m_readFailed = other.m_readFailed;
    }
    return *this;
}

bool File::close()
{
    if (m_handle == kNoHandle)
        return true;
    const bool closed = closeHandle();
    return closed && (g_faults == nullptr || g_faults->allowClose());
}

File::~File()
{
    close();
}

std::size_t File::read(void *buffer, std::size_t count)
{
    // A read that the seam cuts short stands for one that failed.
    const std::size_t asked = count;
    if (g_faults != nullptr)
        count = std::min(count, g_faults->allowRead(count));
    auto *out = static_cast<char *>(buffer);
    std::size_t done = 0;
    bool failed = count < asked;
    while (done < count) {
        const long long n = readAt(out + done, count - done, m_position + done);
        if (n <= 0) {
            failed = failed || n < 0;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    m_position += done;
    m_readFailed = failed;
    return done;
}

std::size_t File::write(const void *buffer, std::size_t count)
{
    if (g_faults != nullptr)
        count = std::min(count, g_faults->allowWrite(count));
    const auto *in = static_cast<const char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const long long n = writeAt(in + done, count - done, m_position + done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    m_position += done;
    return done;
}

std::size_t File::copyFrom(File &source, std::size_t count)
{
    // Faults are injected on reads and writes: while a test does so, the copy goes that way.
    if (g_faults != nullptr)
        return 0;
    std::size_t done = 0;
    while (done < count) {
        const long long n = copyRangeAt(source, count - done, source.m_position + done, m_position + done);
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    source.m_position += done;
    m_position += done;
    return done;
}

}  // namespace brimvale::platform
