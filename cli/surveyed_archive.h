// An archive opened for a search: its table read whole, and the names known for it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "arguments.h"
#include "known_names.h"
#include "name_search.h"
#include "unpack.h"

namespace brimvale::cli {

struct SurveyedArchive {
    OpenedArchive archive;
    std::vector<VfsEntry> table;
    KnownNames names;

    std::vector<std::uint32_t> hashes() const;
    // The entry's name as list shows it.
    std::string nameOf(const VfsEntry &entry) const;
    bool isKnown(const VfsEntry &entry) const { return names.index.find(entry.NameHash).has_value(); }
    NameSearch search() const { return NameSearch(hashes(), names.list, names.index); }
};

// Opens args.archive and checks it before anything else is read, then its table, then the names
// list for it. Nothing when the archive is refused; "Invalid VFS archive!" is told then.
std::optional<SurveyedArchive> SurveyArchive(const Arguments &args);

// One stop asked for by SIGINT or SIGTERM (Ctrl-C): the status to exit with, 0 while none is.
int StopStatus();

}  // namespace brimvale::cli
