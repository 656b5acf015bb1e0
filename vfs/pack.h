// Building an archive from a folder tree: the inverse of extraction. Each regular file of the
// tree becomes one entry whose hash gives back the name extraction wrote it under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "line_reader.h"

namespace brimvale {

struct PackOptions {
    // Between the parts of a path hashed as it stands: '/' or '\'.
    char separator = '/';
    // An archive whose magic and table order the new one keeps.
    std::optional<std::string> like;
    // Entries of `like` with no file in the tree keep their old bytes instead of being left out.
    bool keepMissing = false;
    // An existing archive is replaced only when asked to.
    bool force = false;
    // Asked before each entry is written, between spans of a long entry's copy (on the copying
    // threads too) and once more before the new archive takes its name; true stops the run there
    // (RunStopped), the archive left as it was.
    std::function<bool()> stopRequested;
    // Only plan: every refusal is made as for a real run, the entries are told through
    // entryPlanned and the result filled in, but nothing is written.
    bool dryRun = false;
    // The threads that copy the entries' data, the caller's among them; 0 for as many as the
    // machine has cores, up to four.
    std::size_t threads = 0;
};

class PackEvents {
public:
    virtual ~PackEvents() = default;
    // The file at `path` (parts joined by the separator) is hashed as that path: no line of the
    // names list is extracted to it.
    virtual void notInNames(const std::string &path) { (void)path; }
    // The old archive's entry `name` has no file in the tree: left out, or `kept` with its old bytes.
    virtual void missing(const std::string &name, bool kept) { (void)name, (void)kept; }
    // The table is written, and entry `number` (from 1) of it takes the bytes of `path`: a file of
    // the tree (parts joined by '/') or, when none gives it, the old archive's entry of that name.
    // Told for each entry in table order before any data is copied.
    virtual void entryPlanned(std::size_t number, const std::string &path) { (void)number, (void)path; }
    // Entry `number` (from 1) of `count` is written; `bytes` of data so far.
    virtual void entryWritten(std::size_t number, std::size_t count, std::uint64_t bytes)
    {
        (void)number, (void)count, (void)bytes;
    }
};

struct PackResult {
    std::size_t entries = 0;
    std::uint64_t bytes = 0;   // of data, without header and table
    std::size_t added = 0;     // files that no entry of the old archive had
    std::size_t missing = 0;   // entries of the old archive with no file
};

// Writes the archive at `archivePath` from the files below `dir`. `names` is the names list: the
// old archive's entries are named from it as extraction names them (the first line with the
// entry's hash), and files are looked up in it by the path extraction gives a line. It is read
// once, after the tree is listed, only as far as these need, and only their lines are kept: a
// list of millions of lines costs the memory of the few it names. Whatever it throws is thrown on.
//
// Nothing is lost: the archive is written to a new file beside `archivePath` and renamed over
// it only once complete; on any failure that file is removed and whatever was at `archivePath`
// stays as it was. Throws Failure (PackRefused, before anything is written) for an existing
// archive without `force`, an archive that is the old one or that lies inside `dir`, a link or a
// special file in the tree, two files with one hash, a tree too large for 32-bit offsets and
// sizes; "Invalid VFS archive!" as a Failure for an old archive that is none; Failure "Cannot
// open file", "Cannot create file", "Stream read error" and "Stream write error" as the system
// fails. RunStopped when stopRequested says so.
PackResult PackTree(const std::string &dir, const std::string &archivePath, const LineFeed &names,
                    const PackOptions &options, PackEvents &events);

}  // namespace brimvale
