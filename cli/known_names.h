// The names one run of vfsunpack looks up, loaded for the archive it runs over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "hash_index.h"
#include "line_reader.h"
#include "name_list.h"
#include "unpack.h"

namespace brimvale::cli {

// Tables longer than this are not read ahead; the whole names list is loaded for them instead.
inline constexpr std::size_t kMostHashesReadAhead = std::size_t{1} << 22;

// The names list a run reads when none is named: the window program's, beside the program.
std::string DefaultNamesPath();

// The environment variable that names the user's own lists, separated by
// platform::PathListSeparator().
inline constexpr const char *kNamesVariable = "VFSUNPACK_NAMES";

// The user's own lists, read after the program's when no --names is given: those that
// $VFSUNPACK_NAMES names, else the file names.list in the program's folder of the user's data
// (UserNamesPath()) when it exists.
std::vector<std::string> UserNamesPaths();
// That file: brimvale-vfs-unpacker/names.list in platform::UserDataFolder(); empty when there is
// no such folder.
std::string UserNamesPath();

// How many of a run's names one list gave.
struct ListShare {
    std::string list;  // its path, or "standard input"
    std::size_t names = 0;
};

// What --names takes for standard input.
inline constexpr const char *kStandardInputName = "-";

inline constexpr const char *kArchiveChangedText = "The archive changed while it was read";

struct KnownNames {
    NameList list;
    HashIndex index;
    // When only the archive's own names were kept: the hashes they were kept for, sorted.
    std::optional<std::vector<std::uint32_t>> keptFor;
    // Each list read, in order, with the names it gave: the hashes it named first when only the
    // archives' names were kept, else its lines.
    std::vector<ListShare> shares;

    // "; names: 3 from "a.list", 1 from "b.list"" when more than one list was read, else nothing:
    // for the end of a summary or coverage line.
    std::string sharesText() const;

    // A record whose hash was not among those read ahead means the archive changed in between;
    // its name could be wrong, so the run stops before it.
    void checkKept(const VfsEntry &entry) const;
};

// The names for a run over `archive`, which must be open and accepted: the table's hashes are
// read ahead from it (its position stays), then the lists at `namesPaths` in order ("-" for
// standard input; none for DefaultNamesPath() and then UserNamesPaths()), as if they were one list: for a hash, a line of
// an earlier list wins over one of a later list, as an earlier line wins within one list. A run
// looks up one name per record, so only their lines are kept, which saves holding and indexing a
// list of a million names for an archive that uses a few; a table too long to read ahead gets
// the whole lists.
//
// A list asked for must be there (Failure "Cannot open file" otherwise); the default one may be
// missing, as it may for the window program, and then `warn` is told why and every entry is
// unknown. `warn` is also told, once for each list, when a NUL byte ends it early, and when lines
// were left out for being longer than any path (kLongestListLine), which none of it holds whole.
// Throws Failure "Stream read error" when a list cannot be read, and platform::ReadStopped when a
// stop cuts a wait for one short.
KnownNames LoadKnownNames(OpenedArchive &archive, const std::vector<std::string> &namesPaths,
                          const std::function<void(const std::string &)> &warn);

// The same for the hashes of tables read already: the lists' lines for `hashes`, or, with
// nothing, the whole lists.
KnownNames LoadKnownNames(const std::optional<std::vector<std::uint32_t>> &hashes,
                          const std::vector<std::string> &namesPaths,
                          const std::function<void(const std::string &)> &warn);

// The lists at `namesPaths`, opened at once and read line by line, one after the other, once fed,
// with the bound and the warnings of LoadKnownNames: for pack, which looks names up by path as
// well as by hash, once it knows the paths. A missing default list feeds no lines.
LineFeed NamesFeed(const std::vector<std::string> &namesPaths, const std::function<void(const std::string &)> &warn);

// UnpackOpenedArchive with `names`; an entry whose hash was not read ahead ends the run before
// it is written, with the failure kArchiveChangedText.
void UnpackWithKnownNames(OpenedArchive &archive, const KnownNames &names, const UnpackOptions &options,
                          UnpackEvents &events);

}  // namespace brimvale::cli
