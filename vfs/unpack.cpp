#include "unpack.h"

#include <algorithm>
#include <exception>

#include "output.h"
#include "platform/failure.h"

namespace brimvale {

std::string RunOutputRoot(const std::string &archivePath, const UnpackOptions &options)
{
    std::string root = platform::FullPath(options.outputRoot.empty() ? OutputRoot(archivePath) : options.outputRoot);
    if (root.empty() || root.back() != platform::kSeparator)
        root += platform::kSeparator;
    return root;
}

UnpackResult UnpackArchive(const std::string &archivePath, const NameList &names, const HashIndex &index,
                           const UnpackOptions &options, UnpackEvents &events)
{
    platform::File archive = platform::File::OpenForReading(archivePath);
    const std::optional<VfsHeader> header = ReadVfsHeader(archive);
    if (!header || !IsVfsMagic(header->Magic)) {
        archive.close();
        return UnpackResult::InvalidArchive;
    }

    OutputSteps steps(RunOutputRoot(archivePath, options));
    std::optional<DataWriter> behind;
    if (options.extract && options.overlapWrites && header->EntryCount > 1) {
        try {
            behind.emplace(archive, archivePath);
        } catch (const std::exception &) {
            // No second thread or handle to be had: one entry at a time, then.
        }
    }
    DataWriter *const writer = behind ? &*behind : nullptr;
    // Counted wider than the count, so that a count of 2,147,483,647 ends.
    for (std::int64_t number = 1; number <= header->EntryCount; ++number) {
        try {
            events.entryStarting(static_cast<std::int32_t>(number), header->EntryCount);
            const VfsEntry entry = ReadVfsEntry(archive);
            const std::string name = FindNameByHash(names, index, entry.NameHash);
            events.entryNamed(entry, name);
            if (options.extract)
                steps.writeEntry(name, archive, entry, writer);
            events.entryDone(entry);
        } catch (...) {
            // The entries still queued come first: one of them failing is the failure of the run.
            if (writer != nullptr)
                writer->drain();
            throw;
        }
    }
    if (writer != nullptr)
        writer->drain();
    events.finishing();
    archive.close();
    return UnpackResult::Unpacked;
}

std::optional<std::vector<std::uint32_t>> ArchiveNameHashes(const std::string &archivePath, std::size_t limit)
{
    platform::File archive;
    try {
        archive = platform::File::OpenForReading(archivePath);
    } catch (const Failure &) {
        return std::nullopt;  // the run itself will say why
    }
    const std::optional<VfsHeader> header = ReadVfsHeader(archive);
    if (!header || !IsVfsMagic(header->Magic))
        return std::nullopt;
    const std::size_t count = header->EntryCount > 0 ? static_cast<std::size_t>(header->EntryCount) : 0;
    std::vector<std::uint32_t> hashes;
    // Records come a few thousand at a time; the count says how many there should be, the file
    // how many there are.
    constexpr std::size_t kRecordsPerRead = 4096;
    unsigned char bytes[kRecordsPerRead * VfsEntry::kSize];
    while (hashes.size() < count) {
        const std::size_t wanted = std::min(kRecordsPerRead, count - hashes.size());
        const std::size_t records = archive.read(bytes, wanted * VfsEntry::kSize) / VfsEntry::kSize;
        if (hashes.size() + records > limit)
            return std::nullopt;
        for (std::size_t i = 0; i < records; ++i)
            hashes.push_back(DecodeVfsEntry(bytes + i * VfsEntry::kSize).NameHash);
        if (records < wanted)
            break;
    }
    return hashes;
}

}  // namespace brimvale
