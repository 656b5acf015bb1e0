#include "output.h"

#include <algorithm>
#include <memory>

#include "platform/failure.h"

namespace brimvale {

namespace {

constexpr std::size_t kCopyChunk = 61440;

}  // namespace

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
    if (!resolvedFolder || !LiesWithin(*m_resolvedRoot, *resolvedFolder))
        return false;
    if (!linkSeen)
        m_checkedFolders.insert(folder);
    const std::optional<std::string> resolved =
        ResolveBelow(*resolvedFolder, foldedRelative.substr(folder.size()), nullptr);
    return resolved && LiesWithin(*m_resolvedRoot, *resolved);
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
