// Win32 matters of the whole process: memory for the large arrays, the limit on open files, the
// standard streams, and the console's stop events with the reads that they cut short.
#include "platform.h"

#include <windows.h>
#include <io.h>
#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include "system_win32.h"

namespace brimvale::platform {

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

std::size_t OpenFileLimit()
{
    // Files and folders are held by handles, of which a process may hold 2^24.
    return std::size_t{1} << 24;
}

std::size_t OpenFilesLeft()
{
    // The handles a process holds are not counted here: millions are left whatever it holds.
    return OpenFileLimit();
}

void RaiseOpenFileLimit()
{
    // No soft limit on handles to raise. (The C run-time's own limit on FILE streams, which
    // _setmaxstdio raises, concerns no file this program opens: it opens them all by handle.)
}

// Stop signals.

namespace {

// A stop, once asked for: 128 and the number of the signal it stands for; 0 while none is.
volatile LONG g_stopStatus = 0;

// The thread that waits in a read of a pipe or a console, if one does, which a stop cuts short
// (a pipe's reads cannot be waited on together with anything else).
HANDLE volatile g_waitingThread = nullptr;

}  // namespace

// Waits in ReadFile on `handle` for whatever comes, registered for a stop to cut short; the
// result as readOnceAt gives it.
long long ReadAsItComes(HANDLE handle, void *buffer, DWORD asked)
{
    // A handle of its own to the calling thread, which stays as long as the thread does.
    thread_local const HANDLE self = [] {
        HANDLE thread = nullptr;
        const HANDLE process = ::GetCurrentProcess();
        ::DuplicateHandle(process, ::GetCurrentThread(), process, &thread, THREAD_TERMINATE, FALSE, 0);
        return thread;
    }();
    if (g_stopStatus != 0)
        return -2;
    ::InterlockedExchangePointer(const_cast<PVOID volatile *>(&g_waitingThread), self);
    DWORD done = 0;
    const BOOL read = ::ReadFile(handle, buffer, asked, &done, nullptr);
    const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
    ::InterlockedExchangePointer(const_cast<PVOID volatile *>(&g_waitingThread), nullptr);
    // A console cuts its own read short on Ctrl-C, maybe before the handler that notes the stop
    // has run on its thread: it is given a moment.
    for (int wait = 0; error == ERROR_OPERATION_ABORTED && g_stopStatus == 0 && wait < 100; ++wait)
        ::Sleep(10);
    if (g_stopStatus != 0 && (!read || done == 0))
        return -2;
    if (read)
        return done;
    // A pipe whose writer has closed it or gone is at its end; a message longer than the buffer
    // comes in parts.
    if (error == ERROR_MORE_DATA)
        return done;
    const bool end = error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_HANDLE_EOF;
    ::SetLastError(error);
    return end ? 0 : -1;
}

namespace {

// Cuts short the read that waits on a pipe or a console, if one does: this handler runs on a
// thread of its own. A read about to begin when the stop was noted sees it before it waits;
// one that had just begun is cut short by a later try.
void CancelWaitingRead()
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        const HANDLE thread =
            ::InterlockedCompareExchangePointer(const_cast<PVOID volatile *>(&g_waitingThread), nullptr, nullptr);
        if (thread == nullptr)
            return;
        ::CancelSynchronousIo(thread);
        ::Sleep(10);
    }
}

BOOL WINAPI NoteStop(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        ::InterlockedExchange(&g_stopStatus, 128 + 2);  // as SIGINT
        CancelWaitingRead();
        return TRUE;
    case CTRL_BREAK_EVENT:
        ::InterlockedExchange(&g_stopStatus, 128 + 15);  // as SIGTERM
        CancelWaitingRead();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ::InterlockedExchange(&g_stopStatus, 128 + 15);
        CancelWaitingRead();
        // The system ends the process as soon as this returns: waiting here gives the run the
        // moments it needs to stop between entries, and the process ends when it is done.
        ::Sleep(INFINITE);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

bool StandardErrorIsTerminal()
{
    return ::_isatty(::_fileno(stderr)) != 0;
}

void SetStandardOutputBinary()
{
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

void KeepStandardStreamsOpen()
{
    // Nothing to do: a handle the system gives a new file is never one of the standard ones, so
    // a closed standard stream cannot be taken by a file the program opens.
}

void WatchStopSignals()
{
    ::SetConsoleCtrlHandler(NoteStop, TRUE);
}

int StopSignal()
{
    return static_cast<int>(g_stopStatus);
}

void FailWritesBeyondSizeLimit()
{
    // Windows has no size limit of a process's own and no signal for one.
}

}  // namespace brimvale::platform
