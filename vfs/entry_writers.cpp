#include "entry_writers.h"

#include <algorithm>
#include <utility>

#include "entry_copy.h"
#include "failure.h"

namespace brimvale {

EntryWriters::EntryWriters(const platform::File &archive, const std::string &archivePath, std::size_t threads,
                           std::size_t queueBytes)
    : EntryWriters(archive, archivePath, threads, Options{queueBytes, SIZE_MAX, {}})
{
}

EntryWriters::EntryWriters(const platform::File &archive, const std::string &archivePath, std::size_t threads,
                           Options options)
    : m_mostBytes(options.queueBytes), m_mostFolders(std::max<std::size_t>(options.mostFolders, 1)),
      m_stop(std::move(options.stopRequested))
{
    threads = std::max<std::size_t>(threads, 1);
    // One more handle and folder slot for the caller, who writes entries too rather than wait.
    m_archives.reserve(threads + 1);
    for (std::size_t i = 0; i <= threads; ++i)
        m_archives.push_back(archive.duplicate(archivePath));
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

namespace {

// About what a string holds outside itself: nothing while it fits in the string itself.
std::size_t HeapBytes(const std::string &text)
{
    static const std::size_t inside = std::string().capacity();
    return text.capacity() > inside ? text.capacity() + 1 : 0;
}

// About what a node of a hash set or map takes beyond its value: the link, the kept hash and
// a bucket.
constexpr std::size_t kNodeBytes = 3 * sizeof(void *);

}  // namespace

void EntryWriters::TakeBack(std::vector<MadeFolder> &folders)
{
    for (auto made = folders.rbegin(); made != folders.rend(); ++made) {
        int error = 0;
        made->parent.removeFolder(made->name, error);
    }
    folders.clear();
}

// A lane's node in m_lanes, with its folder part held twice: as the key and in the lane.
std::size_t EntryWriters::laneBytes(const std::string &folderText)
{
    return sizeof(decltype(m_lanes)::value_type) + kNodeBytes + 2 * HeapBytes(folderText);
}

bool EntryWriters::push(EntryJob job, std::vector<Returned> &returned)
{
    bool wake = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        try {
            waitForRoom(job, lock);
            const auto lane = m_lanes.find(job.folderText);
            // After an entry that failed or came back, or the same file twice (the second
            // replaces the first, which only the caller does, in order): the caller's, in order.
            if (m_firstEvent != kNone ||
                (lane != m_lanes.end() && m_queuedPaths.count(PathKey{&lane->second, job.name}) > 0)) {
                returned = settleWithout(job, lock);
                return false;
            }
            wake = enqueue(job, lane);
        } catch (...) {
            TakeBack(job.madeFolders);
            throw;
        }
    }
    if (wake)
        m_work.notify_one();
    return true;
}

void EntryWriters::waitForRoom(const EntryJob &job, std::unique_lock<std::mutex> &lock)
{
    // The folders the entry would hold open: its own, unless entries of it are queued, and the
    // ones its folders were made in.
    const auto foldersNeeded = [&] { return (m_lanes.count(job.folderText) > 0 ? 0 : 1) + job.madeFolders.size(); };
    while (!hasRoom(foldersNeeded()) && m_firstEvent == kNone) {
        // A full queue means the threads are behind: the caller writes entries itself rather
        // than sleep and be woken, which on a machine with few cores costs more than an entry.
        if (Lane *lane = nextFree()) {
            writeFrom(lane, m_callerSlot, lock);
            continue;
        }
        if (m_idle > 0)
            m_work.notify_all();
        // Woken once half the queue is free, not for every entry written.
        m_waiting = Waiting::ForRoom;
        m_foldersWanted = foldersNeeded();
        m_progress.wait(lock, [this] {
            return (m_bytes <= m_mostBytes / 2 && hasRoom(m_foldersWanted)) || m_firstEvent != kNone;
        });
        m_waiting = Waiting::No;
    }
}

bool EntryWriters::enqueue(EntryJob &work, Lanes::iterator found)
{
    // The lane keeps the folder's text; the queued job keeps none of its own.
    std::string folderText = std::move(work.folderText);
    if (found == m_lanes.end()) {
        found = m_lanes.emplace(folderText, Lane{folderText}).first;
        m_bytes += laneBytes(folderText);
    }
    Lane *const lane = &found->second;
    Job &job = m_jobs.emplace_back(Job{m_nextNumber++, std::move(work), lane, nullptr, 0, State::Queued, false, {}});
    job.bytes = sizeof(Job) + kNodeBytes + sizeof(PathKey) + HeapBytes(job.work.name) +
                HeapBytes(job.work.entryName) + HeapBytes(job.work.fullPath) +
                job.work.madeFolders.capacity() * sizeof(MadeFolder);
    for (const MadeFolder &made : job.work.madeFolders)
        job.bytes += HeapBytes(made.name);
    m_bytes += job.bytes;
    m_madeIn += job.work.madeFolders.size();
    m_queuedPaths.insert(PathKey{lane, job.work.name});
    ++lane->jobs;
    if (lane->last != nullptr)
        lane->last->nextQueued = &job;
    else
        lane->first = &job;
    lane->last = &job;
    if (!lane->busy && !lane->ready) {
        lane->ready = true;
        m_ready.push_back(lane);
    }
    ++m_queued;
    // Waking a thread for every small entry would cost more than the entry: a sleeping thread
    // is woken once a few entries wait (or when the caller waits for them).
    return m_idle > 0 && m_queued >= kWakeAt;
}

std::vector<EntryWriters::Returned> EntryWriters::settleWithout(EntryJob &job, std::unique_lock<std::mutex> &lock)
{
    // Made last of all, they may lie inside a folder made for a queued entry, which could not
    // go while they are there.
    TakeBack(job.madeFolders);
    return settle(lock);
}

bool EntryWriters::hasRoom(std::size_t folders) const
{
    // However few folders may be held, one entry always fits in an empty queue.
    const std::size_t held = m_lanes.size() + m_madeIn;
    return m_bytes < m_mostBytes && (held == 0 || held + folders <= m_mostFolders);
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
    // With entries of more than one folder waiting, a sleeping thread writes some of them while
    // the caller writes others: the caller drains the queue for every entry that needs a new
    // folder, which early in a run is every few entries.
    if (m_idle > 0 && m_ready.size() >= kWakeToSettle)
        m_work.notify_one();
    while (!settled()) {
        // The entries no thread has taken yet are written here too, rather than waited for.
        if (Lane *lane = nextFree()) {
            writeFrom(lane, m_callerSlot, lock);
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
    return settleEvent();
}

std::vector<EntryWriters::Returned> EntryWriters::settleEvent()
{
    dropWritten();
    // Once dropped, the first job is the one of the event: every one before it was written.
    Job &first = m_jobs.front();
    std::vector<Returned> returned;
    std::exception_ptr failure;
    if (first.state == State::Failed) {
        failure = first.failure;
        takeBack(1);
    } else if (first.state == State::Stopped) {
        // Abandoned as a stop abandons the entries queued: its file goes too.
        failure = std::make_exception_ptr(RunStopped());
        takeBack(0);
    } else {
        m_outOfRoom = m_outOfRoom || first.state == State::NoRoom;
        for (const Job &job : m_jobs)
            returned.push_back(Returned{job.work.entryName, job.work.entry});
        takeBack(0);
    }
    // No thread is in a lane now: one that is lets go of the lock only while it writes.
    m_queuedPaths.clear();
    m_ready.clear();
    m_lanes.clear();
    m_jobs.clear();
    m_bytes = 0;
    m_madeIn = 0;
    m_queued = 0;
    m_firstEvent = kNone;
    if (failure)
        std::rethrow_exception(failure);
    return returned;
}

void EntryWriters::takeBack(std::size_t first)
{
    // From the last entry back, so that a folder made for an entry holds nothing of a later one
    // by the time it goes; what others put in it keeps it.
    for (std::size_t i = m_jobs.size(); i-- > first;) {
        Job &job = m_jobs[i];
        int error = 0;
        if (job.made) {
            job.work.folder.removeFile(job.work.name, error);
            job.made = false;
        }
        TakeBack(job.work.madeFolders);
    }
}

void EntryWriters::dropWritten()
{
    while (!m_jobs.empty() && m_jobs.front().state == State::Written) {
        Job &job = m_jobs.front();
        Lane *const lane = job.lane;
        m_queuedPaths.erase(PathKey{lane, job.work.name});
        m_bytes -= job.bytes;
        m_madeIn -= job.work.madeFolders.size();
        --lane->jobs;
        m_jobs.pop_front();
        dropLaneIfDone(lane);
    }
}

void EntryWriters::dropLaneIfDone(Lane *lane)
{
    if (lane->jobs > 0 || lane->busy)
        return;
    m_bytes -= laneBytes(lane->folderText);
    m_lanes.erase(m_lanes.find(lane->folderText));
}

EntryWriters::Lane *EntryWriters::nextFree()
{
    // Before any failure, the first lane will do; after one, only a lane with an entry before
    // it, which takes a look at a few lanes at most once in a run.
    for (auto at = m_ready.begin(); at != m_ready.end(); ++at) {
        Lane *const lane = *at;
        if (lane->first->number < m_firstEvent) {
            m_ready.erase(at);
            lane->ready = false;
            return lane;
        }
    }
    return nullptr;
}

void EntryWriters::run(std::size_t thread)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        Lane *lane = nextFree();
        if (lane == nullptr && !m_stopping) {
            ++m_idle;
            m_work.wait(lock, [this, &lane] { return m_stopping || (lane = nextFree()) != nullptr; });
            --m_idle;
        }
        if (m_stopping)
            return;
        writeFrom(lane, thread, lock);
    }
}

void EntryWriters::writeFrom(Lane *lane, std::size_t slot, std::unique_lock<std::mutex> &lock)
{
    platform::File &archive = m_archives[slot];
    lane->busy = true;
    for (int inARow = 0; inARow < kMostInARow && !m_stopping; ++inARow) {
        Job *const job = lane->first;
        if (job == nullptr || job->number >= m_firstEvent)
            break;
        lane->first = job->nextQueued;
        if (lane->first == nullptr)
            lane->last = nullptr;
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
        dropWritten();  // `job` may be gone from here on
        wakeCaller();
    }
    lane->busy = false;
    if (lane->first != nullptr) {
        // Entries of this folder are left for whoever is free next, after the folders that
        // waited longer.
        lane->ready = true;
        m_ready.push_back(lane);
        if (m_idle > 0)
            m_work.notify_one();
    } else {
        // What the lane took counted against the room in the queue: the caller may have waited
        // for just that (with a small queue, for it alone), and nothing else would wake it.
        dropLaneIfDone(lane);
        wakeCaller();
    }
}

void EntryWriters::wakeCaller()
{
    const bool wake = m_firstEvent != kNone ? m_waiting != Waiting::No && m_writing == 0
                    : m_waiting == Waiting::ForRoom ? m_bytes <= m_mostBytes / 2 && hasRoom(m_foldersWanted)
                                                    : m_waiting == Waiting::ToSettle && m_jobs.empty();
    if (wake)
        m_progress.notify_one();
}

EntryWriters::State EntryWriters::write(Job &queued, platform::File &archive)
{
    const EntryJob &job = queued.work;
    int error = 0;
    std::optional<platform::File> output = job.folder.createFile(job.name, error);
    if (!output) {
        // Taken or gone since the caller looked: what to do then is the caller's, in order.
        if (platform::IsNameTaken(error) || platform::IsNameMissing(error))
            return State::HandedBack;
        if (platform::IsNoRoom(error))
            return State::NoRoom;
        queued.failure = std::make_exception_ptr(Failure::FileCreate(job.fullPath, platform::ErrorText(error)));
        return State::Failed;
    }
    queued.made = true;
    try {
        FillEntryFile(*output, archive, job.entry.Offset, job.entry.Size, job.fullPath, m_stop);
        return State::Written;
    } catch (const RunStopped &) {
        return State::Stopped;
    } catch (...) {
        if (platform::IsNoRoom(output->error()))
            return State::NoRoom;
        queued.failure = std::current_exception();
        return State::Failed;
    }
}

}  // namespace brimvale
