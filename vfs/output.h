// Where an entry lands on disk, and the writing of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "paths.h"
#include "platform/platform.h"
#include "vfs_format.h"

namespace brimvale {

// True when the path names an existing folder.
bool IsDirectory(const std::string &path);

// Creates the folder `path` names and every missing folder above it. False when one of the
// creations it tries fails. An empty path, or one shorter than 3 characters once one trailing
// separator is removed, gives true and touches nothing.
bool ForceDirs(const std::string &path);

// Writes `size` bytes of the archive from `offset` into a new file at `path` (an existing file
// is cut to length 0 first), through one buffer of at most 61440 bytes. The archive's position
// is the same afterwards, on success and on every failure once the file exists. Throws Failure
// "Cannot create file" (nothing written, position untouched), "Stream read error" (the file
// keeps the whole chunks copied before the failing read) or "Stream write error".
void ExtractEntry(const std::string &path, platform::File &archive, std::uint32_t offset, std::uint32_t size);

// The output steps of one run: every entry goes below one root, and none may leave it.
class OutputSteps {
public:
    explicit OutputSteps(std::string outputRoot);

    const std::string &outputRoot() const { return m_outputRoot; }

    // Writes one entry below the root: its folders, then its file. An entry whose path, folded
    // and with existing links followed, lies outside the root creates nothing and throws Failure
    // "Entry "<name>" lies outside the output folder".
    void writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry);

    // The output path of an entry, or nothing when its name climbs above the root.
    std::optional<std::string> outputPath(const std::string &entryName) const;

private:
    bool staysInside(const std::string &foldedRelative);

    std::string m_outputRoot;
    std::optional<std::string> m_resolvedRoot;
    // Folders below the root already seen to resolve inside it without a link; their entries
    // only need their last component looked at.
    std::unordered_set<std::string> m_checkedFolders;
};

}  // namespace brimvale
