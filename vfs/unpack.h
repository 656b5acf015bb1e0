// One unpacking run over an archive: header, then for each record in table order its name,
// its listing and its output steps. The front ends (window and command line) watch it through
// UnpackEvents.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "names/hash_index.h"
#include "names/name_list.h"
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
    // True to copy entry data on a second thread while the next entries are named and their
    // files created (see DataWriter). The files written, and what a failure leaves, stay the
    // same; entryDone then means that the entry's file is made and its data queued, and the
    // run waits for the queue before finishing().
    bool overlapWrites = false;
};

// The absolute root, with its trailing separator, that a run over `archivePath` with `options`
// writes below.
std::string RunOutputRoot(const std::string &archivePath, const UnpackOptions &options);

// Opens the archive read-only, checks its header and walks the table one record at a time.
// A refused archive is closed before this returns. Failures (the archive cannot be opened, a
// record or an entry's data is cut short, a file cannot be written, an entry would leave the
// output folder) are thrown as Failure and end the run at once; the archive is closed then too.
UnpackResult UnpackArchive(const std::string &archivePath, const NameList &names, const HashIndex &index,
                           const UnpackOptions &options, UnpackEvents &events);

// The name hash of every record of the archive, in table order, read ahead of a run so that a
// front end can load only the names the run will look up. Nothing when the archive cannot be
// opened or is refused, or when its table holds more than `limit` records; a table cut short
// gives the records that are there. Throws nothing but std::bad_alloc.
std::optional<std::vector<std::uint32_t>> ArchiveNameHashes(const std::string &archivePath, std::size_t limit);

}  // namespace brimvale
