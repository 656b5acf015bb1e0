// The path rules of the output tree: turning entry names into relative paths, the root beside
// the archive, folder parts and folding.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimvale {

// The entry name with every '/' and '\' turned into the native separator.
std::string RelativePath(const std::string &entryName);

// The root of an archive's output tree, with its trailing separator: the archive's folder,
// then its file name up to the first dot of the file name. A file name without a dot, or
// starting with one, gives the whole archive path followed by "_unpacked".
std::string OutputRoot(const std::string &archivePath);

// The folder part of a path, up to and including its last separator (on Windows the colon
// splits too); empty when there is none.
std::string EntryFolder(const std::string &relativePath);

// The relative path with "." and empty components dropped and each ".." taking back the
// component before it; a trailing separator stays. Nothing when a ".." climbs above the start.
std::optional<std::string> FoldRelativePath(const std::string &relativePath);

// True when folding could change the relative path: it starts with a separator, or holds an
// empty, "." or ".." component. May say true for a path that folding leaves alone.
bool NeedsFolding(const std::string &relativePath);

// The parts of a path between its native separators, in order; empty parts stay (a path that
// ends with a separator ends with an empty part).
std::vector<std::string> PathComponents(const std::string &path);

}  // namespace brimvale
