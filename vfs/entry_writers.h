// Entries created and written by a small pool of threads while the run goes on with the next ones.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform.h"
#include "vfs_format.h"

namespace brimvale {

// Makes the new files of entries whose folder is open already and copies their data, on threads
// of their own: creating a file is most of a small entry's cost, and files in different folders
// can be made at the same time. A thread takes the entries of one folder at a time, in the order
// they came; no two threads work in one folder at once. The caller, rather than wait for room or
// for the queue to empty, writes entries as one more of them.
//
// What is left on disk is what a run one entry at a time leaves, and every taking back that this
// needs is done here. The pool only ever makes new files: anything else (replacing a file, and
// making a folder unless the folder comes with the entry to be taken back with it) is the
// caller's, after drain(). When an entry fails, the entries before it are still written, its own file keeps what its copy left
// (as ExtractEntry does), and the files of the entries after it are removed again before the
// failure comes out of push() or drain(). An entry whose file cannot be made new after all (the
// name was taken meanwhile, the folder went away) is handed back, with every entry after it, to
// be written again one at a time; the files of those that were written are removed first. So is
// an entry that finds no room on the disk (see outOfRoom()): entries written out of turn may have
// taken the room that it would have had.
class EntryWriters {
public:
    // An entry handed back to be written again by the caller.
    struct Returned {
        std::string entryName;
        VfsEntry entry;
    };

    // A folder made for an entry while entries before it were still queued: the folder it was
    // made in, and its name there. Should the entry be taken back, so is the folder, when empty.
    struct MadeFolder {
        platform::Folder parent;
        std::string name;
    };

    // An entry for the writers: its file `name`, new, in `folder` (reached by the entry's folder
    // part `folderText`), `fullPath` in failures, and its data; and the folders made for it ahead
    // of the queued entries, in the order they were made.
    struct EntryJob {
        platform::Folder folder;
        std::string folderText;
        std::string name;
        std::string entryName;
        std::string fullPath;
        VfsEntry entry;
        std::vector<MadeFolder> madeFolders;
    };

    // Removes the folders, the last made first, where they are still empty, and empties the list:
    // how folders made for an entry are taken back, by the writers and by a caller that made them
    // for an entry it does not hand over after all.
    static void TakeBack(std::vector<MadeFolder> &folders);

    // What the queued entries may take in memory. The queue is bounded by that, not by their
    // number: long enough that each folder has a run of entries in it however the table mixes
    // folders (some 2,500 entries), small enough that peak memory does not grow with the archive.
    // Files made one folder after another cost the file system less than files made in the
    // table's order; a queue of 192 KiB took a quarter longer on 50,000 small entries in 600
    // folders than the same calls made folder by folder, a megabyte a sixth.
    static constexpr std::size_t kQueueBytes = std::size_t{1024} << 10;

    struct Options {
        std::size_t queueBytes;  // bounds the queue (see kQueueBytes)
        // Bounds the folders that queued entries hold open: one for each folder with entries in
        // the queue, and one for each folder that a folder made ahead for an entry was made in.
        std::size_t mostFolders;
        // Asked by the threads between spans of a long copy (see FillEntryFile): true abandons
        // the entry as a stop does, and push() or drain() throws RunStopped. Called on the
        // writers' threads.
        std::function<bool()> stopRequested = {};
    };

    // Starts `threads` threads (at least one), each with a handle of its own on the archive
    // (whose path failures name); the caller gets one more, for the entries it writes itself.
    EntryWriters(const platform::File &archive, const std::string &archivePath, std::size_t threads,
                 std::size_t queueBytes = kQueueBytes);
    EntryWriters(const platform::File &archive, const std::string &archivePath, std::size_t threads,
                 Options options);
    // Stops the threads after the entries they are writing. What stays is what a run stopped
    // one entry at a time leaves: the entries up to the first one not yet written; the files of
    // any after it are removed.
    ~EntryWriters();
    EntryWriters(const EntryWriters &) = delete;
    EntryWriters &operator=(const EntryWriters &) = delete;

    // Queues an entry (see EntryJob). While the queue is full, the caller
    // writes queued entries itself (of a folder no thread works in), and waits only when none is
    // left to it: on a machine with few cores, sleeping and being woken costs more. True
    // when queued. When an earlier entry failed, throws its failure (see above). When an earlier
    // entry was handed back, or an entry of the same path is queued, queues nothing and gives
    // false once every queued entry is written, with the entries to write again, in table order,
    // in `returned`; the caller writes them, then this one, itself.
    // The folders made for the entry go with it: the files of the entries after it, then its own,
    // then these folders, deepest first, go again should an entry before it fail or come back,
    // or the run stop before it. When it is not queued (false, or any throw), they are removed
    // (where empty) before anything queued is taken back: made last, they may lie inside a
    // folder made for a queued entry.
    bool push(EntryJob job, std::vector<Returned> &returned);

    // Waits until every queued entry is written, writing those no thread has taken. Throws the
    // failure of an entry, if one failed; otherwise gives the entries handed back, in table
    // order, for the caller to write.
    std::vector<Returned> drain();

    // True once an entry found no room on the disk (a full disk or quota, a file larger than the
    // system lets it grow): it came back with the entries after it, and the caller writes them,
    // and every entry after them, one at a time and in order, so that the disk fills up just as
    // it does in a run one entry at a time.
    bool outOfRoom() const { return m_outOfRoom; }

private:
    enum class State { Queued, Writing, Written, Failed, NoRoom, Stopped, HandedBack };
    struct Lane;
    struct Job {
        std::uint64_t number;  // in the order entries came
        EntryJob work;         // its folder text given to its lane
        Lane *lane;
        Job *nextQueued = nullptr;  // the lane's next queued job
        std::size_t bytes = 0;      // what the job takes in memory, counted against m_mostBytes
        State state = State::Queued;
        bool made = false;  // the file was made, so that taking the entry back removes it
        std::exception_ptr failure;
    };
    // The jobs of one folder (by its folder part), so that a thread stays in a folder for as
    // long as it has queued entries, and finding a folder no thread is in is one step.
    struct Lane {
        std::string folderText;
        Job *first = nullptr;  // its queued jobs, in table order, through Job::nextQueued
        Job *last = nullptr;
        std::size_t jobs = 0;  // its jobs in m_jobs
        bool busy = false;     // a thread, or the caller, writes in it
        bool ready = false;    // in m_ready
    };
    // A job's place: its lane (one per folder part) and its file name, a view of the job's own
    // name, which stays put: m_jobs only grows at the back and shrinks at the front.
    struct PathKey {
        const Lane *lane;
        std::string_view name;
        bool operator==(const PathKey &other) const { return lane == other.lane && name == other.name; }
    };
    struct PathKeyHash {
        std::size_t operator()(const PathKey &key) const
        {
            return std::hash<std::string_view>()(key.name) ^ std::hash<const Lane *>()(key.lane);
        }
    };

    void run(std::size_t thread);
    // Writes the queued entries of `lane`, up to kMostInARow of them, with the archive handle of
    // `slot`; the lock is let go while an entry is written.
    void writeFrom(Lane *lane, std::size_t slot, std::unique_lock<std::mutex> &lock);
    // Makes the file of `job` and writes it, without the lock: sets `made` and the failure, and
    // gives the state the job is in afterwards.
    State write(Job &job, platform::File &archive);
    // The folder, first come, that no thread is in and whose next entry comes before the first
    // failure; taken off m_ready.
    Lane *nextFree();
    // Lets go of the entries written, in order, from the front.
    void dropWritten();
    // Lets go of `lane` once no job of it is left and nobody is in it.
    void dropLaneIfDone(Lane *lane);
    // What a lane of `folderText` takes in memory, counted against m_mostBytes.
    static std::size_t laneBytes(const std::string &folderText);
    // True when the queue has room for an entry that holds `folders` more folders open.
    bool hasRoom(std::size_t folders) const;
    // With the lock held: wakes the caller when what it waits for on m_progress has come.
    void wakeCaller();
    // With the lock held: waits until no thread writes and every entry before the first failure
    // or handing back is written, then settles that: the files after it removed, the failure
    // thrown or the entries to write again given.
    std::vector<Returned> settle(std::unique_lock<std::mutex> &lock);
    // settle() once the entries before the first event are written: the queue emptied, with the
    // files and folders of the entries from the event on taken back.
    std::vector<Returned> settleEvent();
    // settle() for an entry that is not queued, once the folders made for it are removed.
    std::vector<Returned> settleWithout(EntryJob &job, std::unique_lock<std::mutex> &lock);
    // While the queue has no room for `job`, writes queued entries of a folder no thread is in,
    // or waits; until an entry failed or came back.
    void waitForRoom(const EntryJob &job, std::unique_lock<std::mutex> &lock);
    using Lanes = std::unordered_map<std::string, Lane>;
    // Puts `work` at the end of the queue, in the lane of its folder (`lane`, as push found it,
    // or the end when the folder has none yet); gives whether a thread is to be woken for it.
    bool enqueue(EntryJob &work, Lanes::iterator lane);
    // Removes the files made for the jobs from `first` (an index into m_jobs) on, and the folders
    // made for them, the last job's first.
    void takeBack(std::size_t first);

    // A thread, or the caller when the queue is full, goes on with the next entries of its folder
    // (so that files are made a folder at a time), but not for ever: others may wait.
    static constexpr int kMostInARow = 32;
    static constexpr std::size_t kWakeAt = 4;
    // Folders with entries waiting that make it worth waking a thread to help empty the queue.
    static constexpr std::size_t kWakeToSettle = 2;
    static constexpr std::uint64_t kNone = UINT64_MAX;

    std::mutex m_mutex;
    std::condition_variable m_work;      // threads wait for entries
    std::condition_variable m_progress;  // the caller waits for room or for the queue to empty
    std::deque<Job> m_jobs;              // in order; the written ones at the front are let go
    std::size_t m_bytes = 0;             // what the jobs in m_jobs, and their lanes, take
    std::size_t m_mostBytes;             // what they may take before the caller waits
    std::size_t m_madeIn = 0;            // folders made ahead for the jobs in m_jobs
    std::size_t m_mostFolders;           // what m_lanes and m_madeIn may count together
    std::function<bool()> m_stop;
    std::size_t m_foldersWanted = 0;     // what the caller waiting for room needs of that
    bool m_outOfRoom = false;
    Lanes m_lanes;  // by folder part, those with jobs in m_jobs
    std::unordered_set<PathKey, PathKeyHash> m_queuedPaths;  // of the jobs in m_jobs
    std::deque<Lane *> m_ready;  // lanes with queued entries and nobody in them, first come first
    std::vector<platform::File> m_archives;  // one per thread, and the caller's last
    std::size_t m_callerSlot = 0;
    std::uint64_t m_nextNumber = 0;
    std::uint64_t m_firstEvent = kNone;  // the number of the first entry that failed or came back
    std::size_t m_queued = 0;   // jobs no thread has taken yet
    std::size_t m_writing = 0;
    std::size_t m_idle = 0;
    enum class Waiting { No, ForRoom, ToSettle };
    Waiting m_waiting = Waiting::No;  // what the caller waits for on m_progress
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace brimvale
