// Entry data written on a second thread while the run goes on with the next entries.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

#include "platform.h"

namespace brimvale {

// Copies the data of entries, in the order they come, into files the caller has just created,
// on a thread of its own: creating the files of the next entries (most of a small entry's cost)
// overlaps with copying the data of the earlier ones.
//
// What is left on disk is what a run one entry at a time leaves. A failing entry keeps what its
// copy left, as ExtractEntry does, and the files queued after it, still new and empty, are
// removed before the failure comes out of push() or drain(). The caller must drain() before
// anything that a failure of an earlier entry would have prevented: making folders, replacing
// an existing file, failing itself, ending the run.
class DataWriter {
public:
    // Starts the thread, with a handle of its own on the archive (whose path failures name).
    DataWriter(const platform::File &archive, const std::string &archivePath);
    // Stops the thread after the entry it is copying; files still queued are removed, as a
    // run that is abandoned (stopped by the user) wants.
    ~DataWriter();
    DataWriter(const DataWriter &) = delete;
    DataWriter &operator=(const DataWriter &) = delete;

    // Queues the copy of `size` bytes from `offset` into `output`, a new, empty file made as
    // `name` in `folder`. Waits while the queue is full. When an earlier entry has failed,
    // removes `output` and the files queued after that entry, and throws its failure.
    void push(platform::File output, platform::Folder folder, std::string name, std::uint32_t offset,
              std::uint32_t size);

    // Waits until every queued entry is written. Throws the failure of an entry, if one failed,
    // once the files queued after it are removed.
    void drain();

private:
    struct Job {
        platform::File output;
        platform::Folder folder;  // removed through its folder, which nothing can redirect
        std::string name;
        std::uint32_t offset;
        std::uint32_t size;
    };

    void run();
    // While the thread copies nothing (it has failed or ended): removes the files of the
    // entries still queued.
    void removeQueued();

    static constexpr std::size_t kMostQueued = 16;
    // The thread, once idle, sleeps until this many entries wait (or the caller drains): waking
    // it for every entry would cost more than many small copies.
    static constexpr std::size_t kWakeAt = 8;

    platform::File m_archive;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;  // the first one is being copied
    std::exception_ptr m_failure;
    bool m_idle = false;      // the thread sleeps
    bool m_draining = false;  // the caller waits for the queue to empty
    bool m_full = false;      // the caller waits for room
    bool m_stopping = false;
    std::thread m_thread;
};

}  // namespace brimvale
