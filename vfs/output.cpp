#include "output.h"

#include <algorithm>
#include <memory>

#include "platform/failure.h"

namespace brimvale {

namespace {

constexpr std::size_t kCopyChunk = 61440;

}  // namespace

bool NeedsFolding(const std::string &relativePath)
{
    // Every component that folding touches starts with a dot or is empty; a separator byte that
    // is really the second byte of a double-byte character only makes this say true too often.
    bool componentStart = true;
    for (const char c : relativePath) {
        if (componentStart && (c == '.' || c == platform::kSeparator))
            return true;
        componentStart = c == platform::kSeparator;
    }
    return componentStart;  // empty, or ending with a separator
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

    CopyEntryData(output, archive, offset, size);
}

void CopyEntryData(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size)
{
    archive.seek(offset);
    // A zero size must not reach the copy: a count of 0 would mean "everything".
    if (size == 0)
        return;

    std::uint32_t remaining = size;
    // The system copies the chunks without them passing through here, for as long as it can.
    // A chunk that comes back short (the entry runs past the end of the archive) is taken back
    // and goes through the buffer below, so that exactly the whole chunks before the failing
    // read stay on disk.
    while (remaining > 0) {
        const std::size_t n = std::min<std::size_t>(remaining, kCopyChunk);
        const std::size_t copied = output.copyFrom(archive, n);
        if (copied == n) {
            remaining -= static_cast<std::uint32_t>(n);
            continue;
        }
        if (copied > 0) {
            archive.seek(archive.position() - copied);
            output.seek(output.position() - copied);
            if (!output.truncate(output.position()))
                throw Failure::StreamWrite();
        }
        break;
    }
    if (remaining == 0)
        return;

    const std::size_t bufferSize = std::min<std::size_t>(remaining, kCopyChunk);
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (remaining > 0) {
        const std::size_t n = std::min<std::size_t>(remaining, bufferSize);
        if (archive.read(buffer.get(), n) != n)
            throw Failure::StreamRead();
        if (output.write(buffer.get(), n) != n)
            throw Failure::StreamWrite();
        remaining -= static_cast<std::uint32_t>(n);
    }
}

OutputSteps::OutputSteps(std::string outputRoot) : m_outputRoot(platform::FullPath(outputRoot))
{
    // Absolute from the start: a short relative root ("o/") would otherwise fall under the
    // length below which folders are taken as there, and never be made.
    if (m_outputRoot.empty() || m_outputRoot.back() != platform::kSeparator)
        m_outputRoot += platform::kSeparator;
    m_resolvedRoot = ResolvePath(m_outputRoot);
}

OutputSteps::Folder *OutputSteps::checkFolder(const std::string &folder)
{
    if (const auto known = m_folders.find(folder); known != m_folders.end())
        return &known->second;
    bool linkSeen = false;
    const std::optional<std::string> resolved = ResolveBelow(*m_resolvedRoot, folder, &linkSeen);
    if (!resolved || !LiesWithin(*m_resolvedRoot, *resolved))
        return nullptr;
    const bool there = IsDirectory(m_outputRoot + folder);
    Folder state{*resolved, !linkSeen, !there, there};
    if (!state.cacheable)
        return &(m_uncached = std::move(state));
    return &m_folders.emplace(folder, std::move(state)).first->second;
}

bool OutputSteps::fileStaysInside(const Folder &folder, const std::string &filePart) const
{
    // Only this run writes into a folder it made, and it writes no links: nothing there can lead
    // out. Elsewhere the file's own name may be a link.
    if (filePart.empty() || (folder.madeByThisRun && folder.cacheable))
        return true;
    const std::optional<std::string> resolved = ResolveBelow(folder.resolved, filePart, nullptr);
    return resolved && LiesWithin(*m_resolvedRoot, *resolved);
}

void OutputSteps::writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry,
                             DataWriter *behind)
{
    std::string relative = RelativePath(entryName);
    if (NeedsFolding(relative)) {
        std::optional<std::string> folded = FoldRelativePath(relative);
        if (!folded || !m_resolvedRoot)
            throw Failure::OutsideRoot(entryName);
        relative = std::move(*folded);
    }
    const std::string folder = EntryFolder(relative);
    Folder *state = m_resolvedRoot ? checkFolder(folder) : nullptr;
    if (state == nullptr || !fileStaysInside(*state, relative.substr(folder.size())))
        throw Failure::OutsideRoot(entryName);
    const std::string path = m_outputRoot + relative;
    if (state->present && state->cacheable) {
        // The folder was there a moment ago in this run: no need to ask again. Should something
        // have taken it away since, the creation fails, and the folders are made as below.
        try {
            if (behind == nullptr) {
                ExtractEntry(path, archive, entry.Offset, entry.Size);
                return;
            }
            // A new file is all that a failure of an earlier entry still queued would have to
            // take back; a taken name waits for the queue below.
            if (std::optional<platform::File> created = platform::File::CreateNew(path)) {
                behind->push(std::move(*created), path, entry.Offset, entry.Size);
                return;
            }
        } catch (const Failure &failure) {
            if (failure.kind() != FailureKind::FileCreate)
                throw;
        }
    }
    if (behind != nullptr)
        behind->drain();
    state->present = ForceDirs(m_outputRoot + folder);
    ExtractEntry(path, archive, entry.Offset, entry.Size);
}

}  // namespace brimvale
