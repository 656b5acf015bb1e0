// The path rules of the output tree: turning entry names into relative paths, the root beside
// the archive, folder parts, and resolving a path as the system would.
#pragma once

#include <optional>
#include <string>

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

// The absolute form of `path` with every "." and ".." folded and every symbolic link that exists
// on the way followed, as the system would resolve it. Nothing when the links do not end.
std::optional<std::string> ResolvePath(const std::string &path);

// Resolves `relative` below `base` (absolute, already resolved) the way the system walks a path:
// "." and ".." folded, every symbolic link that exists on the way followed. `linkSeen`, when
// given, tells whether a link was followed. Nothing when the links do not end.
std::optional<std::string> ResolveBelow(std::string base, const std::string &relative, bool *linkSeen);

// True when the resolved path is the resolved root or lies below it.
bool LiesWithin(const std::string &resolvedRoot, const std::string &resolvedPath);

}  // namespace brimvale
