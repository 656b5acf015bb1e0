// One unpacking run over an archive: header, then for each record in table order its name,
// its listing and its output steps. The front ends (window and command line) watch it through
// UnpackEvents.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "entry_copy.h"
#include "failure.h"
#include "hash_index.h"
#include "name_list.h"
#include "platform.h"
#include "vfs_format.h"

namespace brimvale {

class UnpackEvents {
public:
    virtual ~UnpackEvents() = default;
    // Entry `number` (from 1) of `count` is next; its record has not been read yet.
    virtual void entryStarting(std::int32_t number, std::int32_t count) { (void)number, (void)count; }
    // The record is read and named; the entry is not written yet.
    virtual void entryNamed(const VfsEntry &entry, const std::string &name) { (void)entry, (void)name; }
    // The entry's output steps are done (or skipped when only listing).
    virtual void entryDone(const VfsEntry &entry) { (void)entry; }
    // Every entry is done; the archive is about to be closed.
    virtual void finishing() {}
};

enum class UnpackResult {
    Unpacked,        // every entry listed (and written)
    InvalidArchive,  // refused before any entry: "Invalid VFS archive!"
};

inline constexpr const char *kInvalidArchiveText = "Invalid VFS archive!";
inline constexpr const char *kUnpackedText = "VFS Archive Successfully Unpacked.";

struct UnpackOptions {
    // The root of the output tree; empty for the one derived from the archive path.
    std::string outputRoot;
    // False to read and name the entries without writing them.
    bool extract = true;
    // True to make and write new files on a pool of threads while the next entries are named
    // (see EntryWriters). The files written, and what a failure leaves, stay the same; entryDone
    // then means that the entry is written or handed to the pool, and the run waits for the pool
    // before finishing().
    bool overlapWrites = false;
    // The threads that write, the run's own among them (it writes queued entries whenever the
    // pool is behind), at least two; 0 for as many as the machine has cores.
    std::size_t writers = 0;
    // Asked before each entry, between spans of a long entry's copy (an entry begun is abandoned
    // then, as one still queued is), and once more at the end; true stops the run there (see
    // RunStopped). With overlapWrites it is asked on the writers' threads too.
    std::function<bool()> stopRequested;
    // When set, a Failure in writing one entry is handed to it instead of ending the run, and the
    // run goes on with the next entry; the failed entry is not told through entryDone. Only for a
    // run that writes one entry at a time (overlapWrites false): the pool's failures end the run.
    std::function<void(const VfsEntry &entry, const std::string &name, const Failure &failure)> entryFailed;
    // When set, asked of each entry once it is named: only the entries it takes are told through
    // entryNamed and entryDone and, when extracting, written; the others are passed over.
    std::function<bool(const VfsEntry &entry, const std::string &name)> selected;
};

// An archive open for a run: a regular file, open for reading only, with its header read and
// its magic accepted.
struct OpenedArchive {
    std::string path;
    platform::File file;
    VfsHeader header;
};

// Opens the archive and checks its header. Nothing when the archive is refused ("Invalid VFS
// archive!": shorter than a header, or another magic); the file is closed then. Throws Failure
// "Cannot open file" (anything but a regular file is refused at once, never waited on) or
// "Stream read error" (the header could not be read).
std::optional<OpenedArchive> OpenArchive(const std::string &archivePath);

// The name hash of every record, in table order, read ahead of a run so that a front end can
// load only the names the run will look up; the archive's position is left as it was. Nothing
// when the table holds more than `limit` records; a table cut short gives the records that are
// there. Throws nothing but std::bad_alloc.
std::optional<std::vector<std::uint32_t>> ReadNameHashes(OpenedArchive &archive, std::size_t limit);

// Every record of the table, in table order, as far as the file holds them (a table cut short
// gives the records that are there); the archive's position is left as it was. Throws Failure
// "Stream read error" when the table cannot be read.
std::vector<VfsEntry> ReadVfsTable(OpenedArchive &archive);

// Walks the table of an opened archive one record at a time: each record's name, its listing
// and, when extracting, its output steps. The archive is closed when the run ends, however it
// ends. Failures (a record or an entry's data cut short, a file that cannot be written, an entry
// that would leave the output folder or overwrite the archive) are thrown as Failure and end
// the run at once.
void UnpackOpenedArchive(OpenedArchive &archive, const NameList &names, const HashIndex &index,
                         const UnpackOptions &options, UnpackEvents &events);

// The absolute root, with its trailing separator, that a run over `archivePath` with `options`
// writes below.
std::string RunOutputRoot(const std::string &archivePath, const UnpackOptions &options);

// OpenArchive, then UnpackOpenedArchive when the archive is accepted.
UnpackResult UnpackArchive(const std::string &archivePath, const NameList &names, const HashIndex &index,
                           const UnpackOptions &options, UnpackEvents &events);

}  // namespace brimvale
