#include "paths.h"

#include <algorithm>
#include <vector>

#include "platform/platform.h"

namespace brimvale {

namespace {

constexpr int kMaxLinksFollowed = 40;  // as many as Linux follows before it gives up

std::vector<std::string> SplitComponents(const std::string &path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = path.find(platform::kSeparator, start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

}  // namespace

bool LiesWithin(const std::string &resolvedRoot, const std::string &resolvedPath)
{
    if (resolvedRoot.size() == 1)  // the root of the file system holds everything
        return true;
    return resolvedPath.compare(0, resolvedRoot.size(), resolvedRoot) == 0 &&
           (resolvedPath.size() == resolvedRoot.size() || resolvedPath[resolvedRoot.size()] == platform::kSeparator);
}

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
    std::size_t nameStart = 0;
    for (std::size_t i = archivePath.size(); i > 0; --i) {
        if (platform::IsPathSplitter(archivePath[i - 1])) {
            nameStart = i;
            break;
        }
    }
    const std::size_t dot = archivePath.find('.', nameStart);
    if (dot == std::string::npos || dot == nameStart)
        return archivePath + "_unpacked" + platform::kSeparator;
    return archivePath.substr(0, dot) + platform::kSeparator;
}

std::string EntryFolder(const std::string &relativePath)
{
    for (std::size_t i = relativePath.size(); i > 0; --i) {
        if (platform::IsPathSplitter(relativePath[i - 1]))
            return relativePath.substr(0, i);
    }
    return std::string();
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

std::optional<std::string> ResolvePath(const std::string &path)
{
    const std::string full = platform::FullPath(path);
    return ResolveBelow(std::string(1, platform::kSeparator), full, nullptr);
}

}  // namespace brimvale
