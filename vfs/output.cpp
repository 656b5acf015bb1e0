#include "output.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/failure.h"

namespace brimvale {

namespace {

constexpr std::size_t kCopyChunk = 61440;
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

bool IsWithin(const std::string &resolvedRoot, const std::string &resolvedPath)
{
    if (resolvedRoot.size() == 1)  // the root of the file system holds everything
        return true;
    return resolvedPath.compare(0, resolvedRoot.size(), resolvedRoot) == 0 &&
           (resolvedPath.size() == resolvedRoot.size() || resolvedPath[resolvedRoot.size()] == platform::kSeparator);
}

// Resolves `relative` below `base` (absolute, already resolved, no trailing separator but for
// the lone root) the way the system walks a path. `linkSeen` tells whether a link was followed.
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

}  // namespace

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

bool IsDirectory(const std::string &path)
{
    const std::uint32_t attributes = platform::FileAttributes(path);
    return attributes != platform::kNoAttributes && (attributes & platform::kDirectoryAttribute) != 0;
}

bool ForceDirs(const std::string &path)
{
    if (path.empty())
        return true;
    std::string folder = path;
    if (folder.back() == platform::kSeparator)
        folder.pop_back();
    if (folder.size() < 3 || IsDirectory(folder))
        return true;
    const std::string parent = EntryFolder(folder);
    if (parent == folder)
        return true;
    if (!ForceDirs(parent))
        return false;
    return platform::CreateOneFolder(folder);
}

void ExtractEntry(const std::string &path, platform::File &archive, std::uint32_t offset, std::uint32_t size)
{
    const std::uint64_t noted = archive.position();
    platform::File output = platform::File::CreateForWriting(path);

    // From here on the archive goes back to where it was on every way out; the output file
    // closes itself afterwards.
    struct PositionGuard {
        platform::File &archive;
        std::uint64_t position;
        ~PositionGuard() { archive.seek(position); }
    } guard{archive, noted};

    archive.seek(offset);
    // A zero size must not reach the copy: a count of 0 would mean "everything".
    if (size == 0)
        return;

    const std::size_t bufferSize = std::min<std::size_t>(size, kCopyChunk);
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    std::uint32_t remaining = size;
    while (remaining > 0) {
        const std::size_t n = std::min<std::size_t>(remaining, bufferSize);
        if (archive.read(buffer.get(), n) != n)
            throw Failure::StreamRead();
        if (output.write(buffer.get(), n) != n)
            throw Failure::StreamWrite();
        remaining -= static_cast<std::uint32_t>(n);
    }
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

OutputSteps::OutputSteps(std::string outputRoot) : m_outputRoot(std::move(outputRoot))
{
    if (m_outputRoot.empty() || m_outputRoot.back() != platform::kSeparator)
        m_outputRoot += platform::kSeparator;
    m_resolvedRoot = ResolvePath(m_outputRoot);
}

std::optional<std::string> OutputSteps::outputPath(const std::string &entryName) const
{
    const std::optional<std::string> folded = FoldRelativePath(RelativePath(entryName));
    if (!folded)
        return std::nullopt;
    return m_outputRoot + *folded;
}

bool OutputSteps::staysInside(const std::string &foldedRelative)
{
    if (!m_resolvedRoot)
        return false;
    const std::string folder = EntryFolder(foldedRelative);
    if (m_checkedFolders.count(folder) != 0) {
        const std::string filePart = foldedRelative.substr(folder.size());
        if (filePart.empty() || !platform::SymbolicLinkTarget(m_outputRoot + foldedRelative))
            return true;
    }
    bool linkSeen = false;
    const std::optional<std::string> resolvedFolder = ResolveBelow(*m_resolvedRoot, folder, &linkSeen);
    if (!resolvedFolder || !IsWithin(*m_resolvedRoot, *resolvedFolder))
        return false;
    if (!linkSeen)
        m_checkedFolders.insert(folder);
    const std::optional<std::string> resolved =
        ResolveBelow(*resolvedFolder, foldedRelative.substr(folder.size()), nullptr);
    return resolved && IsWithin(*m_resolvedRoot, *resolved);
}

void OutputSteps::writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry)
{
    const std::optional<std::string> folded = FoldRelativePath(RelativePath(entryName));
    if (!folded || !staysInside(*folded))
        throw Failure::OutsideRoot(entryName);
    ForceDirs(m_outputRoot + EntryFolder(*folded));
    ExtractEntry(m_outputRoot + *folded, archive, entry.Offset, entry.Size);
}

}  // namespace brimvale
