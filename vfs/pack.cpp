#include "pack.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "failure.h"
#include "hash_text.h"
#include "output.h"
#include "pack_plan.h"
#include "paths.h"
#include "platform.h"
#include "source_tree.h"
#include "unpack.h"
#include "vfs_failure.h"
#include "vfs_writer.h"

namespace brimvale {

namespace {

// Attempts at a free name for the new file before giving up: another pack beside this one, or
// leftovers of a machine that went down while packing, take a few.
constexpr int kTemporaryNameAttempts = 16;

[[noreturn]] void Refuse(const std::string &text)
{
    throw Failure(VfsFailureKind::PackRefused, text);
}

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// A name for the new file while it is written, beside the archive: ".NAME.pack-XXXXXXXX", the
// archive's name cut short, never inside a character, where the whole would pass `limit` bytes.
std::string TemporaryName(const std::string &archiveName, std::size_t limit, std::uint32_t random)
{
    const std::string tail = ".pack-" + HashText(random);
    const std::size_t room = limit > tail.size() + 1 ? limit - tail.size() - 1 : 0;
    std::size_t kept = 0;
    while (kept < archiveName.size()) {
        // A double-byte character of the code page, or a UTF-8 sequence, goes whole or not at all.
        std::size_t width = platform::IsLeadByte(archiveName[kept]) ? 2 : 1;
        const auto continues = [&](std::size_t at) {
            return at < archiveName.size() && (static_cast<unsigned char>(archiveName[at]) & 0xC0) == 0x80;
        };
        if (static_cast<unsigned char>(archiveName[kept]) >= 0xC0) {
            while (continues(kept + width))
                ++width;
        }
        if (kept + width > room)
            break;
        kept += width;
    }
    std::string name(1, '.');  // appended, not put in front: GCC 12 warns falsely of that
    name.append(archiveName, 0, kept);
    return name + tail;
}

// The new archive while it is written, beside the archive's name, gone again unless it is given
// that name. Where the file system offers it, a transient file, of which nothing is left should
// the program be killed; elsewhere a file of a name of its own, removed on every other way out.
class NewArchiveFile {
public:
    // `replacing`: the new file takes the place of the file at the archive's name, whose
    // permissions (mode, owner and group) it keeps.
    NewArchiveFile(platform::Folder folder, std::string archiveName, std::string shownPath, bool replacing)
        : m_folder(std::move(folder)), m_archiveName(std::move(archiveName)), m_shownPath(std::move(shownPath)),
          m_replacing(replacing),
          m_random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                                              std::random_device()()))
    {
        for (int attempt = 0;; ++attempt) {
            const std::string name = temporaryName();
            int error = 0;
            std::optional<platform::File> file;
            if (m_transient) {
                file = m_folder.createTransientFile(name, error);
                m_transient = file || platform::IsNameTaken(error);
            }
            if (!m_transient)
                file = m_folder.createFile(name, error);
            if (file) {
                m_file = std::move(*file);
                m_name = m_transient ? std::string() : name;
                break;
            }
            if (!platform::IsNameTaken(error) || attempt + 1 == kTemporaryNameAttempts)
                throw createFailure(error);
        }
        // Before a byte is written: a file that only some may read is never readable by others.
        int error = 0;
        if (replacing && !m_folder.copyPermissions(m_archiveName, m_file, error) && !platform::IsNameMissing(error)) {
            discard();  // no destructor runs for what throws here
            throw createFailure(error);
        }
    }
    NewArchiveFile(const NewArchiveFile &) = delete;
    NewArchiveFile &operator=(const NewArchiveFile &) = delete;
    ~NewArchiveFile() { discard(); }

    platform::File &file() { return m_file; }

    // Gives the complete file the archive's name. An archive that replaces another is put on the
    // disk first, so that a crash right after cannot leave the name to a file whose bytes never got
    // there; a new name risks nothing that was there before, and is spared the wait.
    void commit()
    {
        if (m_replacing && !m_file.sync())
            throw writeFailure();
        if (m_transient)
            nameTransient();
        if (!m_file.close())
            throw writeFailure();
        if (m_name == m_archiveName) {
            m_name.clear();
            return;
        }
        int error = 0;
        if (!m_folder.renameFile(m_name, m_archiveName, m_replacing, error)) {
            if (!m_replacing && platform::IsNameTaken(error))
                throw appeared();
            throw createFailure(error);
        }
        m_name.clear();
    }

private:
    void discard()
    {
        m_file.close();  // a transient file goes with its last handle
        int error = 0;
        if (!m_name.empty())
            m_folder.removeFile(m_name, error);
        m_name.clear();
    }

    std::string temporaryName()
    {
        return TemporaryName(m_archiveName, m_folder.nameLimit(), static_cast<std::uint32_t>(m_random()));
    }

    // The transient file named, complete: with no archive to replace, the archive's own name, made
    // only where it is still free; else a name of its own, to be renamed over the archive.
    void nameTransient()
    {
        for (int attempt = 0;; ++attempt) {
            const std::string name = m_replacing ? temporaryName() : m_archiveName;
            int error = 0;
            if (m_folder.keepTransientFile(m_file, name, error)) {
                m_transient = false;
                m_name = name;
                return;
            }
            if (!platform::IsNameTaken(error))
                throw createFailure(error);
            if (!m_replacing)
                throw appeared();
            if (attempt + 1 == kTemporaryNameAttempts)
                throw createFailure(error);
        }
    }

    Failure createFailure(int error) const
    {
        return Failure::FileCreate(platform::FullPath(m_shownPath), platform::ErrorText(error));
    }
    Failure writeFailure() const
    {
        return Failure::StreamWrite(platform::ErrorTextOf(m_file)).about("Writing " + Quoted(m_shownPath));
    }
    Failure appeared() const
    {
        return Failure(VfsFailureKind::PackRefused,
                       "The archive " + Quoted(m_shownPath) + " appeared while it was packed; it is left as it is");
    }

    platform::Folder m_folder;
    std::string m_archiveName;
    std::string m_shownPath;
    bool m_replacing;
    std::mt19937 m_random;
    platform::File m_file;
    bool m_transient = true;  // until the system turns one down
    std::string m_name;       // of the file made, while it is to be removed on failure
};

// Where the archive is written: its folder, held open from the checks on so that what is checked
// is where it is written; its name there; what has that name now.
struct ArchivePlace {
    platform::Folder folder;
    std::string name;
    platform::NodeInfo existing;
};

// The archive's place, refused inside the tree (whatever path leads there) and where something
// that may not be replaced has its name.
ArchivePlace CheckArchivePlace(const platform::Folder &root, const std::string &dir, const std::string &archivePath)
{
    const std::string folderText = EntryFolder(archivePath);
    ArchivePlace place;
    place.name = archivePath.substr(folderText.size());
    if (place.name.empty())
        throw Failure::FileCreate(platform::FullPath(archivePath),
                                  platform::ErrorText(platform::ErrorCode(platform::Condition::IsAFolder)));
    int error = 0;
    std::optional<platform::Folder> folder = platform::Folder::Open(folderText.empty() ? "." : folderText, error);
    if (!folder)
        throw Failure::FileCreate(platform::FullPath(archivePath), platform::ErrorText(error));
    place.folder = std::move(*folder);
    // By the folders' identities, so that a bind mount or a second name of the tree is no way in;
    // the paths too, for a folder above that cannot be looked at.
    const std::string rootPath = root.resolvedPath();
    const std::string folderPath = place.folder.resolvedPath();
    if (place.folder.liesWithin(root) ||
        (!rootPath.empty() && !folderPath.empty() && platform::PathBelow(rootPath, folderPath)))
        Refuse("The archive " + Quoted(archivePath) + " would lie inside " + Quoted(dir) +
               ", the folder it is packed from");

    place.existing = place.folder.inspect(place.name, error);
    if (error != 0)
        throw Failure::FileCreate(platform::FullPath(archivePath), platform::ErrorText(error));
    if (place.existing.kind != platform::NodeKind::Missing) {
        if (place.existing.kind != platform::NodeKind::File)
            Refuse(Quoted(archivePath) + " exists and is not a regular file; it is not replaced");
        if (place.existing.readOnly)
            throw Failure::FileCreate(platform::FullPath(archivePath),
                                      platform::ErrorText(platform::ErrorCode(platform::Condition::ReadOnly)));
    }
    return place;
}

// The old archive's table, whole: a table cut short would leave entries out unnoticed.
std::vector<VfsEntry> ReadWholeTable(OpenedArchive &old)
{
    std::vector<VfsEntry> table;
    try {
        table = ReadVfsTable(old);
    } catch (const Failure &failure) {
        throw failure.about("Reading the table of " + Quoted(old.path));
    }
    if (old.header.EntryCount > 0 && table.size() < static_cast<std::size_t>(old.header.EntryCount)) {
        throw Failure::StreamRead().about(Quoted(old.path) + " ends inside its table: " +
                                          std::to_string(table.size()) + " of its " +
                                          std::to_string(old.header.EntryCount) + " records are there");
    }
    return table;
}

// A failure to copy entry `number` (from 1) of the new archive, told with where its bytes came
// from: `from` names the tree's file, or the old archive's entry.
Failure CopyFailure(const Failure &failure, std::size_t number, const std::string &archivePath,
                    const PackSource &source, const std::string &from, const std::string &oldPath)
{
    if (failure.kind() == FailureKind::StreamWrite)
        return failure.about("Writing entry " + std::to_string(number) + " (" + Quoted(from) + ") of " +
                             Quoted(archivePath));
    if (failure.kind() != FailureKind::StreamRead)
        return failure;
    const bool ended = failure.context().empty();  // no error: the file ended
    if (source.file) {
        if (!ended)
            return failure.about("Reading " + Quoted(from));
        return failure.about(Quoted(from) + " ended before its last byte; it changed while the archive was written");
    }
    const std::string entry =
        "entry " + std::to_string(source.oldIndex + 1) + " (" + Quoted(from) + ") of " + Quoted(oldPath);
    if (!ended)
        return failure.about("Reading " + entry);
    return failure.about("The " + entry + " runs past the end of the file: " + std::to_string(source.old.Size) +
                         " bytes at offset " + std::to_string(source.old.Offset));
}

// What a run is asked: the tree and the archive as the user named them, the options, and whom
// to tell.
struct PackRequest {
    const std::string &dir;
    const std::string &archivePath;
    const PackOptions &options;
    PackEvents &events;
};

// What a run reads and writes, checked before the tree is listed: the tree's folder, the
// archive's place, and the old archive with its whole table.
struct PackTarget {
    platform::Folder root;
    ArchivePlace place;
    std::optional<OpenedArchive> old;
    std::vector<VfsEntry> oldTable;
};

// The destination and the old archive, each refused as the run's first checks refuse them.
PackTarget CheckDestination(const PackRequest &run)
{
    int error = 0;
    std::optional<platform::Folder> root = platform::Folder::Open(run.dir, error);
    if (!root)
        throw Failure::FileOpen(platform::FullPath(run.dir), platform::ErrorText(error));
    PackTarget target;
    target.root = std::move(*root);
    target.place = CheckArchivePlace(target.root, run.dir, run.archivePath);
    const platform::NodeInfo &existing = target.place.existing;
    if (const std::optional<std::string> &like = run.options.like) {
        target.old = OpenArchive(*like);
        if (!target.old)
            Refuse(std::string(kInvalidArchiveText) + " " + Quoted(*like));
        if (existing.kind == platform::NodeKind::File && existing.identity &&
            target.old->file.identity() == existing.identity)
            Refuse("The archive " + Quoted(run.archivePath) + " is the old archive " + Quoted(*like) +
                   " itself; pack writes a new archive, never the one it reads");
        target.oldTable = ReadWholeTable(*target.old);
    }
    if (existing.kind != platform::NodeKind::Missing && !run.options.force)
        Refuse("The archive " + Quoted(run.archivePath) + " exists; --force replaces it");
    return target;
}

// Each entry's data has its own place in the new archive, so entries are copied on as many
// threads as the machine has cores, each with handles of its own on the new archive, the
// old one and the tree, taking the next entry in table order. Every entry before one that
// fails was taken before it, and is finished before the threads stop: the failure told is the
// first in table order, as one entry at a time would tell it.
class EntryCopier {
public:
    EntryCopier(const PackRequest &run, PackTarget &target, const std::vector<TreeFile> &files, const PackPlan &plan,
                platform::File &out)
        : m_run(run), m_target(target), m_files(files), m_plan(plan), m_out(out), m_failedAt(plan.sources.size())
    {
        makeLanes();
    }

    // Copies every entry, telling of progress, and gives the bytes copied. Throws the failure
    // first in table order, then RunStopped for a stop asked for at any point.
    std::uint64_t run();

private:
    struct Lane {
        std::optional<platform::File> out;  // the first lane's is m_out itself
        std::optional<platform::File> old;
        TreeReader reader;
    };

    void makeLanes();
    void copyEntry(Lane &lane, std::size_t i);
    void copyAll(Lane &lane, bool first);
    void closeLanes();
    bool stopRequested() const { return m_run.options.stopRequested && m_run.options.stopRequested(); }

    const PackRequest &m_run;
    PackTarget &m_target;
    const std::vector<TreeFile> &m_files;
    const PackPlan &m_plan;
    platform::File &m_out;
    std::vector<Lane> m_lanes;
    // Asked between spans of a long copy too, on every thread: a stop comes within a moment. (Not
    // a failure of a later entry: the entries before it are copied whole, so that it is told.)
    const std::function<bool()> m_stopNow = [this] { return stopRequested(); };
    std::atomic<std::size_t> m_next{0};
    std::atomic<std::size_t> m_copied{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<bool> m_stopping{false};
    bool m_stopAsked = false;
    std::size_t m_reported = 0;
    std::mutex m_failureMutex;
    std::size_t m_failedAt;
    std::exception_ptr m_failure;
};

void EntryCopier::makeLanes()
{
    // All of them write the one file, whose every write takes its lock: beyond a few, threads
    // would only wait on one another.
    constexpr std::size_t kMostThreads = 4;
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
    const std::size_t wanted = std::min<std::size_t>(m_run.options.threads > 0 ? m_run.options.threads : cores,
                                                     std::max<std::size_t>(m_plan.sources.size(), 1));
    // Threads, and the folders of the tree that each holds open, fit the files the process may
    // still open, however low its limit is set.
    const HandleShares shares = ShareHandles(platform::OpenFilesLeft(), wanted - 1);
    const std::size_t threads = shares.threads + 1;
    const std::size_t held = std::max<std::size_t>(shares.foldersHeld / threads, 1);
    m_lanes.reserve(threads);
    m_lanes.push_back({std::nullopt, std::nullopt, TreeReader(m_target.root, m_run.dir, held)});
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            std::optional<platform::File> oldCopy;
            if (m_target.old)
                oldCopy = m_target.old->file.duplicate(*m_run.options.like);
            m_lanes.push_back(
                {m_out.duplicate(m_run.archivePath), std::move(oldCopy), TreeReader(m_target.root, m_run.dir, held)});
        } catch (const std::exception &) {
            break;  // no more handles to be had: fewer threads, then
        }
    }
}

// One entry's bytes into place; a failure told with where they came from.
void EntryCopier::copyEntry(Lane &lane, std::size_t i)
{
    const PackSource &source = m_plan.sources[i];
    const VfsEntry &record = m_plan.records[i];
    platform::File &target = lane.out ? *lane.out : m_out;
    try {
        if (source.file) {
            platform::File file = lane.reader.open(m_files[*source.file]);
            CopyBytes(target, record.Offset, file, 0, record.Size, m_stopNow);
        } else {
            CopyBytes(target, record.Offset, lane.old ? *lane.old : m_target.old->file, source.old.Offset, record.Size,
                      m_stopNow);
        }
    } catch (const Failure &copying) {
        const std::string from =
            source.file ? lane.reader.shown(m_files[*source.file]) : m_plan.oldNames[source.oldIndex];
        throw CopyFailure(copying, i + 1, m_run.archivePath, source, from, m_run.options.like.value_or(""));
    }
}

// The run's own thread is the first lane, and the only one that asks whether to stop and tells
// of progress.
void EntryCopier::copyAll(Lane &lane, bool first)
{
    const std::size_t count = m_plan.sources.size();
    for (;;) {
        if (first && stopRequested()) {
            m_stopAsked = true;
            m_stopping = true;
        }
        if (m_stopping)
            return;
        const std::size_t i = m_next.fetch_add(1);
        if (i >= count)
            return;
        try {
            copyEntry(lane, i);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(m_failureMutex);
            if (i < m_failedAt) {
                m_failedAt = i;
                m_failure = std::current_exception();
            }
            m_stopping = true;
            return;
        }
        m_bytes += m_plan.records[i].Size;
        const std::size_t done = ++m_copied;
        if (first) {
            m_reported = done;
            m_run.events.entryWritten(done, count, m_bytes);
        }
    }
}

// A copy's own handle that cannot be closed cleanly lost data the system took.
void EntryCopier::closeLanes()
{
    for (std::size_t t = 1; t < m_lanes.size(); ++t) {
        if (!m_lanes[t].out->close() && !m_failure) {
            m_failure = std::make_exception_ptr(Failure::StreamWrite(platform::ErrorTextOf(*m_lanes[t].out))
                                                    .about("Writing " + Quoted(m_run.archivePath)));
        }
    }
}

std::uint64_t EntryCopier::run()
{
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < m_lanes.size(); ++t) {
        try {
            helpers.emplace_back(&EntryCopier::copyAll, this, std::ref(m_lanes[t]), false);
        } catch (const std::exception &) {
            break;
        }
    }
    try {
        copyAll(m_lanes.front(), true);
    } catch (...) {
        // Only the stop question and progress can throw here: the helpers finish what they took
        // first.
        m_stopping = true;
        for (std::thread &helper : helpers)
            helper.join();
        throw;
    }
    for (std::thread &helper : helpers)
        helper.join();
    closeLanes();
    if (m_failure)
        std::rethrow_exception(m_failure);
    // Also a stop asked for while the helpers finished the last entries: the run ended stopped.
    if (m_stopAsked || stopRequested())
        throw RunStopped();
    const std::size_t count = m_plan.sources.size();
    if (m_reported < count)
        m_run.events.entryWritten(count, count, m_bytes);
    return m_bytes;
}

void TellPlanned(const PackPlan &plan, const std::vector<TreeFile> &files, PackEvents &events)
{
    for (std::size_t i = 0; i < plan.sources.size(); ++i)
        events.entryPlanned(i + 1, PlannedPath(plan, files, i));
}

// The new archive beside the old name, its table, then its data, and the name given it only once
// it is whole.
PackResult WriteArchive(const PackRequest &run, PackTarget &target, const std::vector<TreeFile> &files,
                        const PackPlan &plan)
{
    const bool replacing = target.place.existing.kind != platform::NodeKind::Missing;  // with --force, or refused
    NewArchiveFile output(std::move(target.place.folder), target.place.name, run.archivePath, replacing);
    platform::File &out = output.file();
    const std::string table = EncodeVfsTable(target.old ? target.old->header.Magic : kVfsMagic,
                                             static_cast<std::int32_t>(plan.records.size()), plan.records);
    out.seek(0);
    if (out.write(table.data(), table.size()) != table.size())
        throw Failure::StreamWrite(platform::ErrorTextOf(out)).about("Writing the table of " + Quoted(run.archivePath));
    TellPlanned(plan, files, run.events);
    EntryCopier copier(run, target, files, plan, out);
    PackResult result = plan.result;
    result.bytes = copier.run();
    // Without --force the name must still be free: whatever took it meanwhile is left alone.
    output.commit();
    return result;
}

}  // namespace

PackResult PackTree(const std::string &dir, const std::string &archivePath, const LineFeed &names,
                    const PackOptions &options, PackEvents &events)
{
    const PackRequest run{dir, archivePath, options, events};
    PackTarget target = CheckDestination(run);
    const std::vector<TreeFile> files = ListTreeFiles(target.root, dir);
    const PackPlan plan = PlanPack(target.oldTable, files, names, options, dir, events);
    if (options.dryRun) {
        // Everything is checked that can be before a byte is written: nothing more is done.
        TellPlanned(plan, files, events);
        return plan.result;
    }
    return WriteArchive(run, target, files, plan);
}

}  // namespace brimvale
