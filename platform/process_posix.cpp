// POSIX matters of the whole process: memory for the large arrays, the limit on open files, the
// standard streams, and the stop signals with the waits for input that they cut short.
#include "platform.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "system_posix.h"

namespace brimvale::platform {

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

std::size_t OpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<std::size_t>(limit.rlim_cur);
}

std::size_t OpenFilesLeft()
{
    const std::size_t limit = OpenFileLimit();
    // The descriptors open are the entries of /proc/self/fd, less the one that reads it.
    DIR *const open = ::opendir("/proc/self/fd");
    if (open == nullptr)
        return limit / 2;  // no way to tell: half is a guess that leaves the rest room
    std::size_t count = 0;
    while (const dirent *item = ::readdir(open)) {
        if (item->d_name[0] != '.')
            ++count;
    }
    ::closedir(open);
    count = count > 0 ? count - 1 : 0;
    return limit > count ? limit - count : 0;
}

void RaiseOpenFileLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    limit.rlim_cur = limit.rlim_max;
    // An unlimited hard limit is not taken as a soft one (Linux has a ceiling of its own):
    // then the soft limit stays as it was.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

// Standard streams.

bool StandardErrorIsTerminal()
{
    return ::isatty(STDERR_FILENO) != 0;
}

void SetStandardOutputBinary()
{
    // Nothing to do: a stream here has no text mode.
}

void KeepStandardStreamsOpen()
{
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO; ++stream) {
        if (::fcntl(stream, F_GETFD) == -1 && errno == EBADF) {
            // The lowest free descriptor is the one closed.
            if (::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY) != stream)
                std::_Exit(1);
        }
    }
}

// Stop signals.

namespace {

volatile sig_atomic_t g_stopSignal = 0;
// Written to by the handler, so that a wait for input wakes up however the signal and the wait
// fall in time: a flag looked at just before the wait began would miss a signal that came
// between the look and the wait. Read end first; -1 while no stop is watched.
int g_stopPipe[2] = {-1, -1};

extern "C" void NoteStopSignal(int signal)
{
    const int saved = errno;
    g_stopSignal = signal;
    if (g_stopPipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

bool WaitForInput(int fd)
{
    for (;;) {
        if (g_stopSignal != 0)
            return false;
        struct pollfd waits[2] = {{fd, POLLIN, 0}, {g_stopPipe[0], POLLIN, 0}};
        const int ready = ::poll(waits, g_stopPipe[0] >= 0 ? 2 : 1, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        // Input, its end or an error, which the read then tells; or the stop, seen above.
        if (ready < 0 || waits[0].revents != 0)
            return g_stopSignal == 0;
    }
}

void WatchStopSignals()
{
    // The pipe is made before the handler that writes to it. Should it fail, a stop is still
    // seen, only a wait for input is not cut short by it.
    if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_stopPipe[0] = g_stopPipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = NoteStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls under way go on: the flag is looked at between pieces of work, and a wait for input
    // wakes up through the pipe.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

int StopSignal()
{
    const int signal = g_stopSignal;
    return signal == 0 ? 0 : 128 + signal;
}

void FailWritesBeyondSizeLimit()
{
    ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace brimvale::platform
