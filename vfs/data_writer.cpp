/*
 * Copies entry data on a worker thread, fed through a bounded queue by the caller. One mutex
 * guards the queue, the flags and the stored failure, and is released only during a copy; one
 * condition variable serves both sides, so each wait rechecks its own predicate. A failure stays
 * stored, so the worker copies nothing more and later calls to push() or drain() throw it again.
 */
#include "data_writer.h"

#include "output.h"

namespace brimvale {

DataWriter::DataWriter(const platform::File &archive, const std::string &archivePath)
    : m_archive(archive.duplicate(archivePath)), m_thread([this] { run(); })
{
}

DataWriter::~DataWriter()
{
    {
        // Set under the mutex, so the worker cannot miss the change between testing its predicate
        // and going to sleep.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
    removeQueued();
}

void DataWriter::push(platform::File output, platform::Folder folder, std::string name, std::uint32_t offset,
                      std::uint32_t size)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The entry being copied still counts: with 16 in the queue, at most 15 are waiting.
    if (m_jobs.size() >= kMostQueued && !m_failure) {
        m_full = true;
        m_changed.wait(lock, [this] { return m_jobs.size() < kMostQueued || m_failure; });
        m_full = false;
    }
    if (m_failure) {
        output.close();
        int error = 0;
        folder.removeFile(name, error);
        removeQueued();
        std::rethrow_exception(m_failure);
    }
    m_jobs.push_back(Job{std::move(output), std::move(folder), std::move(name), offset, size});
    const bool wake = m_idle && m_jobs.size() >= kWakeAt;
    lock.unlock();
    if (wake)
        m_changed.notify_all();
}

void DataWriter::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_jobs.empty() && !m_failure) {
        m_draining = true;
        if (m_idle)
            m_changed.notify_all();
        // An empty queue also means the last copy has ended, since a job is popped only after its
        // output is closed.
        m_changed.wait(lock, [this] { return m_jobs.empty() || m_failure; });
        m_draining = false;
    }
    if (m_failure) {
        removeQueued();
        std::rethrow_exception(m_failure);
    }
}

void DataWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Once awake, the thread works through the queue until it is empty.
        if (m_jobs.empty() || m_failure) {
            m_idle = true;
            m_changed.wait(lock, [this] {
                return m_stopping || (!m_failure && (m_jobs.size() >= kWakeAt || (m_draining && !m_jobs.empty())));
            });
            m_idle = false;
        }
        if (m_stopping)
            return;
        // The job stays first in the queue while it is copied: adding to the end of a deque
        // leaves its elements where they are.
        Job &job = m_jobs.front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            FillEntryFile(job.output, m_archive, job.offset, job.size);
        } catch (...) {
            failure = std::current_exception();
        }
        job.output.close();
        lock.lock();
        // Popped even after a failure, which keeps the partly written file out of reach of
        // removeQueued().
        m_jobs.pop_front();
        m_failure = failure;
        if (m_full || (m_draining && (m_jobs.empty() || m_failure)))
            m_changed.notify_all();
    }
}

void DataWriter::removeQueued()
{
    for (Job &job : m_jobs) {
        job.output.close();
        int error = 0;
        job.folder.removeFile(job.name, error);
    }
    m_jobs.clear();
}

}  // namespace brimvale
