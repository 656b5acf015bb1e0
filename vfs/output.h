// Where an entry lands on disk, and the writing of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "data_writer.h"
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

// The copy half of ExtractEntry: `size` bytes of the archive from `offset` into `output` at its
// position, in chunks of at most 61440 bytes. Leaves the archive's position after the bytes
// copied. Throws Failure "Stream read error" or "Stream write error" as ExtractEntry does.
void CopyEntryData(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size);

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
    // With `behind`, an entry whose folder is there and whose file is new only has its file
    // created here; `behind` copies its data (see DataWriter).
    void writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry,
                    DataWriter *behind = nullptr);

private:
    struct Folder {
        std::string resolved;  // where the folder really is
        bool cacheable;        // reached without a link, so the same text always leads there
        bool madeByThisRun;    // missing when first seen: it holds only what this run writes
        bool present;          // found or made by this run, so no folder needs making for it
    };
    // The state of a folder below the root, checked once; nothing when it leads out of the root.
    Folder *checkFolder(const std::string &folder);
    bool fileStaysInside(const Folder &folder, const std::string &filePart) const;

    std::string m_outputRoot;
    std::optional<std::string> m_resolvedRoot;
    std::unordered_map<std::string, Folder> m_folders;
    Folder m_uncached;
};

}  // namespace brimvale
