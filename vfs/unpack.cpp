#include "unpack.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "output.h"
#include "failure.h"

namespace brimvale {

std::string RunOutputRoot(const std::string &archivePath, const UnpackOptions &options)
{
    std::string root = platform::FullPath(options.outputRoot.empty() ? OutputRoot(archivePath) : options.outputRoot);
    if (root.empty() || root.back() != platform::kSeparator)
        root += platform::kSeparator;
    return root;
}

std::optional<OpenedArchive> OpenArchive(const std::string &archivePath)
{
    OpenedArchive archive{archivePath, platform::File::OpenRegularForReading(archivePath), VfsHeader{}};
    const std::optional<VfsHeader> header = ReadVfsHeader(archive.file);
    if (!header || !IsVfsMagic(header->Magic))
        return std::nullopt;
    archive.header = *header;
    return archive;
}

namespace {

// Where record `index` of the table lies: the table follows the header. Records are read there
// and never through the archive's own position, which the entries' copies move.
std::uint64_t TableRecordAt(std::uint64_t index)
{
    return VfsHeader::kSize + index * VfsEntry::kSize;
}

}  // namespace

std::optional<std::vector<std::uint32_t>> ReadNameHashes(OpenedArchive &archive, std::size_t limit)
{
    const std::int32_t entryCount = archive.header.EntryCount;
    const std::size_t count = entryCount > 0 ? static_cast<std::size_t>(entryCount) : 0;
    std::vector<std::uint32_t> hashes;
    // Records come a few thousand at a time; the count says how many there should be, the file
    // how many there are.
    constexpr std::size_t kRecordsPerRead = 4096;
    unsigned char bytes[kRecordsPerRead * VfsEntry::kSize];
    while (hashes.size() < count) {
        const std::size_t wanted = std::min(kRecordsPerRead, count - hashes.size());
        const std::size_t records =
            archive.file.readAt(bytes, wanted * VfsEntry::kSize, TableRecordAt(hashes.size())) / VfsEntry::kSize;
        if (hashes.size() + records > limit)
            return std::nullopt;
        for (std::size_t i = 0; i < records; ++i)
            hashes.push_back(DecodeVfsEntry(bytes + i * VfsEntry::kSize).NameHash);
        if (records < wanted)
            break;
    }
    return hashes;
}

std::vector<VfsEntry> ReadVfsTable(OpenedArchive &archive)
{
    const std::int32_t entryCount = archive.header.EntryCount;
    const std::size_t count = entryCount > 0 ? static_cast<std::size_t>(entryCount) : 0;
    std::vector<VfsEntry> table;
    // A count is outside input: the vector grows with the records the file really holds.
    constexpr std::size_t kRecordsPerRead = 4096;
    unsigned char bytes[kRecordsPerRead * VfsEntry::kSize];
    while (table.size() < count) {
        const std::size_t wanted = std::min(kRecordsPerRead, count - table.size());
        const std::size_t records =
            archive.file.readAt(bytes, wanted * VfsEntry::kSize, TableRecordAt(table.size())) / VfsEntry::kSize;
        if (archive.file.readFailed())
            throw Failure::StreamRead(platform::ErrorTextOf(archive.file));
        for (std::size_t i = 0; i < records; ++i)
            table.push_back(DecodeVfsEntry(bytes + i * VfsEntry::kSize));
        if (records < wanted)
            break;
    }
    return table;
}

namespace {

// The table's records in order, read a block at a time when `ahead` (one system call for
// hundreds of small entries), else one record at a time. Either way a record cut short or that
// cannot be read fails as that record's own read would: the whole records read before it are
// given first, and the failing one is read again on its own turn.
class RecordReader {
public:
    RecordReader(platform::File &file, bool ahead) : m_file(file), m_ahead(ahead) {}

    // The next record; `left` is how many the table still counts, this one included.
    VfsEntry next(std::int64_t left)
    {
        if (m_at == m_have) {
            const std::size_t wanted =
                m_ahead ? static_cast<std::size_t>(std::min<std::int64_t>(left, kRecordsPerRead)) : 1;
            const std::size_t got = m_file.readAt(m_bytes, wanted * VfsEntry::kSize, TableRecordAt(m_next));
            m_have = got / VfsEntry::kSize;
            m_at = 0;
            if (m_have == 0)
                throw Failure::StreamRead();
        }
        ++m_next;
        return DecodeVfsEntry(m_bytes + m_at++ * VfsEntry::kSize);
    }

private:
    static constexpr std::size_t kRecordsPerRead = 1024;
    platform::File &m_file;
    std::uint64_t m_next = 0;  // the number of the next record not yet given
    bool m_ahead;
    std::size_t m_have = 0;
    std::size_t m_at = 0;
    unsigned char m_bytes[kRecordsPerRead * VfsEntry::kSize];
};

}  // namespace

namespace {

// Writes the entry; false when it failed and options.entryFailed took the failure, so that the
// run goes on without it.
bool WriteEntryOrGoOn(OutputSteps &steps, const std::string &name, platform::File &archive, const VfsEntry &entry,
                      EntryWriters *writers, const UnpackOptions &options)
{
    if (!options.entryFailed || writers != nullptr) {
        steps.writeEntry(name, archive, entry, writers);
        return true;
    }
    try {
        steps.writeEntry(name, archive, entry, nullptr);
        return true;
    } catch (const Failure &failure) {
        options.entryFailed(entry, name, failure);
        return false;
    }
}

}  // namespace

void UnpackOpenedArchive(OpenedArchive &archive, const NameList &names, const HashIndex &index,
                         const UnpackOptions &options, UnpackEvents &events)
{
    // Closed however the run ends.
    struct Closer {
        platform::File &file;
        ~Closer() { file.close(); }
    } closer{archive.file};

    const std::int32_t entryCount = archive.header.EntryCount;
    const bool overlap = options.extract && options.overlapWrites && entryCount > 1;
    // The run's own thread writes too, whenever the pool is behind: one thread more than the
    // cores would only take turns with the others.
    const std::size_t wanted =
        std::max<std::size_t>(options.writers > 0 ? options.writers : std::thread::hardware_concurrency(), 2) - 1;
    // Threads and folders held open fit the files the process may still open, however low its
    // limit is set.
    const HandleShares shares = ShareHandles(platform::OpenFilesLeft(), overlap ? wanted : 0);
    OutputSteps steps(RunOutputRoot(archive.path, options), archive.file.identity(), shares.foldersHeld);
    steps.stopWhen(options.stopRequested);
    std::optional<EntryWriters> pool;
    if (shares.threads > 0) {
        try {
            pool.emplace(archive.file, archive.path, shares.threads,
                         EntryWriters::Options{EntryWriters::kQueueBytes, shares.queuedFolders, options.stopRequested});
        } catch (const std::exception &) {
            // No threads or handles to be had: one entry at a time, then.
        }
    }
    EntryWriters *writers = pool ? &*pool : nullptr;
    // Read ahead only where the run does not stop for a look at each entry (a window that shows
    // each one as it comes).
    RecordReader records(archive.file, writers != nullptr);
    // Counted wider than the count, so that a count of 2,147,483,647 ends.
    for (std::int64_t number = 1; number <= entryCount; ++number) {
        try {
            if (options.stopRequested && options.stopRequested())
                throw RunStopped();
            events.entryStarting(static_cast<std::int32_t>(number), entryCount);
            const VfsEntry entry = records.next(entryCount - number + 1);
            const std::string name = FindNameByHash(names, index, entry.NameHash);
            if (options.selected && !options.selected(entry, name))
                continue;
            events.entryNamed(entry, name);
            if (options.extract && !WriteEntryOrGoOn(steps, name, archive.file, entry, writers, options))
                continue;
            // With the disk full, entries written out of turn would take the room of those
            // before them: the rest of the run goes one entry at a time.
            if (writers != nullptr && writers->outOfRoom())
                writers = nullptr;
            events.entryDone(entry);
        } catch (const RunStopped &) {
            // The entries being written are finished; the ones still queued are taken back.
            pool.reset();
            throw;
        } catch (...) {
            // The entries still in the pool come first: one of them failing is the failure of
            // the run, and those it hands back are written before this one fails.
            if (writers != nullptr)
                steps.writeReturned(writers->drain(), archive.file);
            throw;
        }
    }
    if (writers != nullptr)
        steps.writeReturned(writers->drain(), archive.file);
    // A stop asked for during the last entries ends the run as stopped, though all of it is written.
    if (options.stopRequested && options.stopRequested())
        throw RunStopped();
    events.finishing();
}

UnpackResult UnpackArchive(const std::string &archivePath, const NameList &names, const HashIndex &index,
                           const UnpackOptions &options, UnpackEvents &events)
{
    std::optional<OpenedArchive> archive = OpenArchive(archivePath);
    if (!archive)
        return UnpackResult::InvalidArchive;
    UnpackOpenedArchive(*archive, names, index, options, events);
    return UnpackResult::Unpacked;
}

}  // namespace brimvale
