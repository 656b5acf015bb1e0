// The archives of a search, opened: their tables read whole, and the names known for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "known_names.h"
#include "name_search.h"
#include "unpack.h"

namespace brimvale::cli {

struct SurveyedArchive {
    std::string path;  // as given
    OpenedArchive archive;
    std::vector<VfsEntry> table;
};

// One names list serves every archive of a run: a hash named is named in each of them.
struct Survey {
    std::vector<SurveyedArchive> archives;
    KnownNames names;

    bool several() const { return archives.size() > 1; }
    // The hashes of every entry of every archive, with repeats.
    std::vector<std::uint32_t> hashes() const;
    // The entry's name as list shows it.
    std::string nameOf(const VfsEntry &entry) const;
    bool isKnown(const VfsEntry &entry) const { return names.index.find(entry.NameHash).has_value(); }
    // The search for the unknown hashes of all the archives at once.
    NameSearch search() const { return NameSearch(hashes(), names.list, names.index); }
    // The archives (their places in `archives`) that hold an entry with `hash`, in order.
    std::vector<std::size_t> archivesWith(std::uint32_t hash) const;
};

// What a search needs of the names lists.
enum class ListsNeeded {
    ForTables,  // only the lines that name the archives' entries
    Whole,      // every line, as recombine and --words-from-names take them apart
};

// Opens each of args.archives and checks it before anything else is read, then their tables,
// then the names lists for them. Nothing when an archive is refused; "Invalid VFS archive!" is
// told then (with the archive's path after it when there are several).
std::optional<Survey> SurveyArchives(const Arguments &args, ListsNeeded lists = ListsNeeded::ForTables);

// OpenArchive, and when the archive is a pipe, a socket or "-" (no file of that name), the
// failure says why a stream cannot be an archive.
std::optional<OpenedArchive> OpenArchiveFile(const std::string &path);

// Opens each of `paths` as OpenArchiveFile does, in order, all before anything else is read. Nothing
// when one is refused, which is told as SurveyArchives tells it.
std::optional<std::vector<OpenedArchive>> OpenArchives(const std::vector<std::string> &paths);

// One stop asked for by SIGINT or SIGTERM (Ctrl-C): the status to exit with, 0 while none is.
int StopStatus();

}  // namespace brimvale::cli
