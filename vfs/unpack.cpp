#include "unpack.h"

#include "output.h"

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
    // Counted wider than the count, so that a count of 2,147,483,647 ends.
    for (std::int64_t number = 1; number <= header->EntryCount; ++number) {
        events.entryStarting(static_cast<std::int32_t>(number), header->EntryCount);
        const VfsEntry entry = ReadVfsEntry(archive);
        const std::string name = FindNameByHash(names, index, entry.NameHash);
        events.entryNamed(entry, name);
        if (options.extract)
            steps.writeEntry(name, archive, entry);
        events.entryDone(entry);
    }
    events.finishing();
    archive.close();
    return UnpackResult::Unpacked;
}

}  // namespace brimvale
