// Where an entry lands on disk, and the writing of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "paths.h"
#include "platform/platform.h"
#include "vfs_format.h"

namespace brimvale {

// True when folding could change the relative path: it starts with a separator, or holds an
// empty, "." or ".." component. May say true for a path that folding leaves alone.
bool NeedsFolding(const std::string &relativePath);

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
    // `outputRoot` is made absolute against the current folder.
    explicit OutputSteps(std::string outputRoot);

    // The absolute root, with its trailing separator.
    const std::string &outputRoot() const { return m_outputRoot; }

    // Writes one entry below the root: its folders, then its file. An entry whose path, folded
    // and with existing links followed, lies outside the root creates nothing and throws Failure
    // "Entry "<name>" lies outside the output folder".
    void writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry);

private:
    struct Folder {
        std::string resolved;  // where the folder really is
        bool cacheable;        // reached without a link, so the same text always leads there
        bool madeByThisRun;    // missing when first seen: it holds only what this run writes
    };
    // The state of a folder below the root, checked once; nothing when it leads out of the root.
    const Folder *checkFolder(const std::string &folder);
    bool fileStaysInside(const Folder &folder, const std::string &filePart) const;

    std::string m_outputRoot;
    std::optional<std::string> m_resolvedRoot;
    std::unordered_map<std::string, Folder> m_folders;
    Folder m_uncached;
};

}  // namespace brimvale
