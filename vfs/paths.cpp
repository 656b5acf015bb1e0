#include "paths.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/platform.h"

namespace brimvale {

namespace {

constexpr int kMaxLinksFollowed = 40;  // as many as Linux follows before it gives up

// Separators are found byte by byte from the start of a text: in a double-byte code page the byte
// after a lead byte belongs to its character, even when it has the value of a separator.

// The first native separator at or after `from` (the start of a character), or npos.
std::size_t FindSeparator(const std::string &path, std::size_t from)
{
    for (std::size_t i = from; i < path.size(); ++i) {
        if (path[i] == platform::kSeparator)
            return i;
        if (platform::IsLeadByte(path[i]))
            ++i;
    }
    return std::string::npos;
}

// The position just after the last byte that splits a path into folder and file part, or 0.
std::size_t EndOfFolderPart(const std::string &path)
{
    std::size_t end = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (platform::IsPathSplitter(path[i]))
            end = i + 1;
        else if (platform::IsLeadByte(path[i]))
            ++i;
    }
    return end;
}

bool EndsWithSeparator(const std::string &path)
{
    bool separator = false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        separator = path[i] == platform::kSeparator;
        if (!separator && platform::IsLeadByte(path[i]))
            ++i;
    }
    return separator;
}

std::vector<std::string> SplitComponents(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = FindSeparator(path, start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace

bool LiesWithin(const std::string &resolvedRoot, const std::string &resolvedPath)
{
    // A root that ends with a separator ("/", or a drive such as "C:\") holds everything that
    // starts with it.
    return resolvedPath.compare(0, resolvedRoot.size(), resolvedRoot) == 0 &&
           (resolvedPath.size() == resolvedRoot.size() || EndsWithSeparator(resolvedRoot) ||
            resolvedPath[resolvedRoot.size()] == platform::kSeparator);
}

#if defined(_WIN32)

namespace {

// How much of an absolute path no ".." climbs above: a drive ("C:\"), a share
// ("\\server\share\", which also covers "\\?\C:\") or a lone "\". 0 for a relative path.
std::size_t RootLength(const std::string &path)
{
    if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0])))
        return path.size() >= 3 && path[2] == '\\' ? 3 : 2;
    if (path.rfind("\\\\", 0) == 0) {
        std::size_t end = FindSeparator(path, 2);
        if (end != std::string::npos)
            end = FindSeparator(path, end + 1);
        return end == std::string::npos ? path.size() : end + 1;
    }
    return !path.empty() && path.front() == platform::kSeparator ? 1 : 0;
}

std::string Join(const std::string &folder, const std::string &rest)
{
    if (folder.empty() || rest.empty() || EndsWithSeparator(folder))
        return folder + rest;
    return folder + platform::kSeparator + rest;
}

}  // namespace

// Windows folds "." and ".." in the text of a path before any folder on it is looked at (and cuts
// the blanks and dots that end its last part), so the system's own full form of the path is where
// it leads; only the links met on the way are followed here, each target standing in for its link.
std::optional<std::string> ResolveBelow(std::string base, const std::string &relative, bool *linkSeen)
{
    std::string path = platform::FullPath(Join(base, relative));
    int linksFollowed = 0;
    std::size_t next = RootLength(path);  // the start of the first part not yet looked at
    while (next < path.size()) {
        std::size_t end = FindSeparator(path, next);
        if (end == std::string::npos)
            end = path.size();
        const std::optional<std::string> target = platform::SymbolicLinkTarget(path.substr(0, end));
        if (!target) {
            next = end + 1;
            continue;
        }
        if (linkSeen)
            *linkSeen = true;
        if (++linksFollowed > kMaxLinksFollowed || target->empty())
            return std::nullopt;
        const std::string rest = end < path.size() ? path.substr(end + 1) : std::string();
        std::string replaced;
        if (RootLength(*target) == 1)  // "\x": the link's own drive
            replaced = path.substr(0, RootLength(path)) + target->substr(1);
        else if (RootLength(*target) > 1)
            replaced = *target;
        else
            replaced = Join(path.substr(0, next), *target);
        path = platform::FullPath(Join(replaced, rest));
        next = RootLength(path);
    }
    if (path.size() > RootLength(path) && EndsWithSeparator(path))
        path.pop_back();
    return path;
}

std::optional<std::string> ResolvePath(const std::string &path)
{
    return ResolveBelow(std::string(), path, nullptr);
}

#else

std::optional<std::string> ResolveBelow(std::string base, const std::string &relative, bool *linkSeen)
{
    std::vector<std::string> pending = SplitComponents(relative);
    std::reverse(pending.begin(), pending.end());  // a stack: next component at the back
    std::string resolved = std::move(base);
    int linksFollowed = 0;
    auto dropLast = [&resolved] {
        const std::size_t cut = resolved.rfind(platform::kSeparator);
        resolved.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
    };
    while (!pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            dropLast();
            continue;
        }
        std::string candidate = resolved;
        if (candidate.back() != platform::kSeparator)
            candidate += platform::kSeparator;
        candidate += part;
        const std::optional<std::string> target = platform::SymbolicLinkTarget(candidate);
        if (!target) {
            resolved = std::move(candidate);
            continue;
        }
        if (linkSeen)
            *linkSeen = true;
        if (++linksFollowed > kMaxLinksFollowed || target->empty())
            return std::nullopt;
        std::vector<std::string> linkParts = SplitComponents(*target);
        if (target->front() == platform::kSeparator)
            resolved.assign(1, platform::kSeparator);
        for (auto it = linkParts.rbegin(); it != linkParts.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return resolved;
}

std::optional<std::string> ResolvePath(const std::string &path)
{
    const std::string full = platform::FullPath(path);
    return ResolveBelow(std::string(1, platform::kSeparator), full, nullptr);
}

#endif

std::string RelativePath(const std::string &entryName)
{
    std::string path = entryName;
    for (char &c : path) {
        if (c == '/' || c == '\\')
            c = platform::kSeparator;
    }
    return path;
}

std::string OutputRoot(const std::string &archivePath)
{
    const std::size_t nameStart = EndOfFolderPart(archivePath);
    const std::size_t dot = archivePath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart)
        return archivePath + "_unpacked" + platform::kSeparator;
    return archivePath.substr(0, dot) + platform::kSeparator;
}

std::string EntryFolder(const std::string &relativePath)
{
    return relativePath.substr(0, EndOfFolderPart(relativePath));
}

std::optional<std::string> FoldRelativePath(const std::string &relativePath)
{
    std::vector<std::string> kept;
    const std::vector<std::string> parts = SplitComponents(relativePath);
    for (const std::string &part : parts) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (kept.empty())
                return std::nullopt;
            kept.pop_back();
            continue;
        }
        kept.push_back(part);
    }
    std::string folded;
    for (const std::string &part : kept) {
        if (!folded.empty())
            folded += platform::kSeparator;
        folded += part;
    }
    // A path that names a folder still does once folded.
    const std::string &last = parts.back();
    if (!folded.empty() && (last.empty() || last == "." || last == ".."))
        folded += platform::kSeparator;
    return folded;
}

}  // namespace brimvale
