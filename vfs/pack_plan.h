// Which bytes each entry of a packed archive takes, worked out from the old archive's table, the
// tree's listing and the names list before anything is written: the pure middle of a pack run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "line_reader.h"
#include "pack.h"
#include "source_tree.h"
#include "vfs_format.h"

namespace brimvale {

// Where an entry's bytes come from: a file of the tree, or the old archive.
struct PackSource {
    std::uint32_t hash = 0;
    std::optional<std::size_t> file;  // index into the tree's files
    VfsEntry old;                     // without a file: the old archive's record
    std::size_t oldIndex = 0;         // and its place in the old archive's table
};

struct PackPlan {
    std::vector<PackSource> sources;    // in the new table's order
    std::vector<VfsEntry> records;      // the new table: each source's data laid out in that order
    std::vector<std::string> oldNames;  // of each old entry, the name extraction gave it
    PackResult result;                  // what the run will have written, once it has
};

// The old archive's entries first, in its order, each from the file that extracting it gave (its
// old bytes where a later entry was extracted over that file, or, with keepMissing, where the
// tree has none); then every other file of `files` (a listing in path order), hashed as the
// names list's first line extracted to it, as "__Unknown/" and its hash, or else as its path
// joined by the separator. `names` is read once, only as far as these need. Tells `events` of
// missing entries and unnamed files as it comes to them. Throws Failure (PackRefused) for two
// files with one hash, and for a tree too large for 32-bit offsets and sizes (`shownDir` names
// the tree in that message); whatever `names` throws is thrown on.
PackPlan PlanPack(const std::vector<VfsEntry> &oldTable, const std::vector<TreeFile> &files, const LineFeed &names,
                  const PackOptions &options, const std::string &shownDir, PackEvents &events);

// The path that entry `index` of the plan is told by: its file (parts joined by '/'), or the old
// archive's entry's name.
std::string PlannedPath(const PackPlan &plan, const std::vector<TreeFile> &files, std::size_t index);

}  // namespace brimvale
