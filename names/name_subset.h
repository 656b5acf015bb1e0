// The names list cut down to what one archive needs.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hash_index.h"
#include "name_list.h"

namespace brimvale {

// For each of a set of hashes, the first line of a names file with that hash, if there is one.
// Looking up one of the wanted hashes in `list` and `index` gives exactly what a lookup over
// the whole list gives; any other hash is unknown there.
struct NameSubset {
    std::vector<std::uint32_t> wanted;  // the hashes it was loaded for, found or not: sorted, once each
    NameList list;                      // the lines found, in file order
    HashIndex index;                    // over `list`
    // The line (from 1) on which a NUL ended the text, when the reading got that far: it stops
    // once every wanted hash has its line, and a NUL after that point costs the subset nothing.
    std::optional<std::size_t> nulLine;
    // The lines passed over for their length as far as the reading got, and the first of them.
    std::size_t longLines = 0;
    std::optional<std::size_t> firstLongLine;

    bool covers(std::uint32_t hash) const { return std::binary_search(wanted.begin(), wanted.end(), hash); }
};

// Reads the names file at `path` (the same lines as NameList::LoadFromFile) for `hashes`. The
// file passes through a small buffer and every line is hashed, but only the lines wanted are
// kept: a list of a million names costs the memory of the few it names. Throws Failure "Cannot
// open file" as NameList::LoadFromFile does, and as the other overload does.
NameSubset LoadNameSubset(const std::string &path, const std::vector<std::uint32_t> &hashes,
                          std::size_t longestLine = SIZE_MAX);
// The same from `file`, from its position on, as far as the wanted hashes need and whatever size
// the file reports (the same lines as NameList::Load, with lines longer than `longestLine` left
// out unread: never held whole, never hashed). Throws Failure "Stream read error" when a read
// fails, and platform::ReadStopped when a stop cuts a wait for input short.
NameSubset LoadNameSubset(platform::File &file, const std::vector<std::uint32_t> &hashes,
                          std::size_t longestLine = SIZE_MAX);

}  // namespace brimvale
