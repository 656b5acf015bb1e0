#include "entry_writers.h"

#include <algorithm>
#include <utility>

#include "failure.h"
#include "output.h"

namespace brimvale {

EntryWriters::EntryWriters(const platform::File &archive, const std::string &archivePath, std::size_t threads)
{
    threads = std::max<std::size_t>(threads, 1);
    // One more handle and folder slot for the caller, who writes entries too rather than wait.
    m_archives.reserve(threads + 1);
    for (std::size_t i = 0; i <= threads; ++i)
        m_archives.push_back(archive.duplicate(archivePath));
    m_busyFolders.resize(threads + 1);
    m_callerSlot = threads;
    m_threads.reserve(threads);
    try {
        for (std::size_t i = 0; i < threads; ++i)
            m_threads.emplace_back([this, i] { run(i); });
    } catch (...) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_work.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        throw;
    }
}

EntryWriters::~EntryWriters()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_work.notify_all();
    for (std::thread &thread : m_threads)
        thread.join();
    // The entries written in order stay; from the first that is not, nothing does.
    dropWritten();
    takeBack(0);
}

bool EntryWriters::push(const platform::Folder &folder, const std::string &folderText, const std::string &name,
                        const std::string &entryName, const std::string &fullPath, const VfsEntry &entry,
                        std::vector<Returned> &returned)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (m_jobs.size() >= kMostQueued && m_firstEvent == kNone) {
        // A full queue means the threads are behind: the caller writes an entry itself rather
        // than sleep and be woken, which on a machine with few cores costs more than the entry.
        if (Job *job = nextFree()) {
            writeFrom(job, m_callerSlot, 1, lock);
            continue;
        }
        if (m_idle > 0)
            m_work.notify_all();
        // Woken once half the queue is free, not for every entry written.
        m_waiting = Waiting::ForRoom;
        m_progress.wait(lock, [this] { return m_jobs.size() <= kMostQueued / 2 || m_firstEvent != kNone; });
        m_waiting = Waiting::No;
    }
    // The same file twice: the second replaces the first, which only the caller does, in order.
    std::string path = folderText + name;
    if (m_firstEvent != kNone || m_queuedPaths.count(path) > 0) {
        returned = settle(lock);
        return false;
    }
    m_queuedPaths.insert(std::move(path));
    m_jobs.push_back(Job{m_nextNumber++, folder, folderText, name, entryName, fullPath, entry, State::Queued, false,
                         nullptr});
    ++m_queued;
    // Waking a thread for every small entry would cost more than the entry: a sleeping thread
    // is woken once a few entries wait (or when the caller waits for them).
    const bool wake = m_idle > 0 && m_queued >= kWakeAt;
    lock.unlock();
    if (wake)
        m_work.notify_one();
    return true;
}

std::vector<EntryWriters::Returned> EntryWriters::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return settle(lock);
}

std::vector<EntryWriters::Returned> EntryWriters::settle(std::unique_lock<std::mutex> &lock)
{
    // Every entry before the first event must be written whatever comes after it: a failure of
    // one of them would be the first, and so the one told.
    const auto settled = [this] {
        if (m_firstEvent == kNone)
            return m_jobs.empty();
        if (m_writing > 0)
            return false;
        return std::none_of(m_jobs.begin(), m_jobs.end(),
                            [this](const Job &job) { return job.state == State::Queued && job.number < m_firstEvent; });
    };
    while (!settled()) {
        // The entries no thread has taken yet are written here too, rather than waited for.
        if (Job *job = nextFree()) {
            writeFrom(job, m_callerSlot, kMostInARow, lock);
            continue;
        }
        if (m_idle > 0)
            m_work.notify_all();
        m_waiting = Waiting::ToSettle;
        m_progress.wait(lock, settled);
        m_waiting = Waiting::No;
    }
    if (m_firstEvent == kNone)
        return {};

    dropWritten();
    // Once dropped, the first job is the one of the event: every one before it was written.
    Job &first = m_jobs.front();
    std::vector<Returned> returned;
    std::exception_ptr failure;
    if (first.state == State::Failed) {
        failure = first.failure;
        takeBack(1);
    } else {
        for (const Job &job : m_jobs)
            returned.push_back(Returned{job.entryName, job.entry});
        takeBack(0);
    }
    m_jobs.clear();
    m_queuedPaths.clear();
    m_queued = 0;
    m_firstEvent = kNone;
    if (failure)
        std::rethrow_exception(failure);
    return returned;
}

void EntryWriters::takeBack(std::size_t first)
{
    for (std::size_t i = first; i < m_jobs.size(); ++i) {
        Job &job = m_jobs[i];
        if (job.made) {
            int error = 0;
            job.folder.removeFile(job.name, error);
            job.made = false;
        }
    }
}

void EntryWriters::dropWritten()
{
    while (!m_jobs.empty() && m_jobs.front().state == State::Written) {
        m_queuedPaths.erase(m_jobs.front().folderText + m_jobs.front().name);
        m_jobs.pop_front();
    }
}

EntryWriters::Job *EntryWriters::nextFree()
{
    for (Job &job : m_jobs) {
        if (job.number >= m_firstEvent)
            return nullptr;
        if (job.state != State::Queued)
            continue;
        const auto busy = [&job](const std::optional<std::string> &folder) { return folder == job.folderText; };
        if (std::none_of(m_busyFolders.begin(), m_busyFolders.end(), busy))
            return &job;
    }
    return nullptr;
}

EntryWriters::Job *EntryWriters::nextInFolder(const std::string &folderText, std::uint64_t after)
{
    for (Job &job : m_jobs) {
        if (job.number >= m_firstEvent)
            return nullptr;
        if (job.number > after && job.state == State::Queued && job.folderText == folderText)
            return &job;
    }
    return nullptr;
}

void EntryWriters::run(std::size_t thread)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Job *job = nextFree();
        if (job == nullptr && !m_stopping) {
            ++m_idle;
            m_work.wait(lock, [this, &job] { return m_stopping || (job = nextFree()) != nullptr; });
            --m_idle;
        }
        if (m_stopping)
            return;
        writeFrom(job, thread, kMostInARow, lock);
    }
}

void EntryWriters::writeFrom(Job *job, std::size_t slot, int most, std::unique_lock<std::mutex> &lock)
{
    platform::File &archive = m_archives[slot];
    m_busyFolders[slot] = job->folderText;
    for (int inARow = 0; job != nullptr; ++inARow) {
        job->state = State::Writing;
        --m_queued;
        ++m_writing;
        lock.unlock();
        const State written = write(*job, archive);
        lock.lock();
        --m_writing;
        job->state = written;
        if (written != State::Written)
            m_firstEvent = std::min(m_firstEvent, job->number);
        const std::uint64_t done = job->number;
        dropWritten();  // `job` may be gone from here on
        const bool wake = m_firstEvent != kNone ? m_waiting != Waiting::No && m_writing == 0
                        : m_waiting == Waiting::ForRoom ? m_jobs.size() <= kMostQueued / 2
                                                        : m_waiting == Waiting::ToSettle && m_jobs.empty();
        if (wake)
            m_progress.notify_one();
        job = m_stopping || inARow + 1 >= most ? nullptr : nextInFolder(*m_busyFolders[slot], done);
    }
    m_busyFolders[slot].reset();
    // Entries of this folder may wait for a thread.
    if (m_idle > 0 && nextFree() != nullptr)
        m_work.notify_all();
}

EntryWriters::State EntryWriters::write(Job &job, platform::File &archive)
{
    int error = 0;
    std::optional<platform::File> output = job.folder.createFile(job.name, error);
    if (!output) {
        // Taken or gone since the caller looked: what to do then is the caller's, in order.
        if (platform::IsNameTaken(error) || platform::IsNameMissing(error))
            return State::HandedBack;
        job.failure = std::make_exception_ptr(Failure::FileCreate(job.fullPath, platform::ErrorText(error)));
        return State::Failed;
    }
    job.made = true;
    try {
        FillEntryFile(*output, archive, job.entry.Offset, job.entry.Size);
        return State::Written;
    } catch (...) {
        job.failure = std::current_exception();
        return State::Failed;
    }
}

}  // namespace brimvale
