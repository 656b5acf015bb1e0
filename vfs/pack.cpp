#include "pack.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "failure.h"
#include "hash_index.h"
#include "hash_text.h"
#include "last_part_filter.h"
#include "name_hash.h"
#include "paths.h"
#include "platform.h"
#include "source_tree.h"
#include "unknown_name.h"
#include "unpack.h"
#include "vfs_writer.h"

namespace brimvale {

namespace {

// Attempts at a free name for the new file before giving up: another pack beside this one, or
// leftovers of a machine that went down while packing, take a few.
constexpr int kTemporaryNameAttempts = 16;

[[noreturn]] void Refuse(const std::string &text)
{
    throw Failure(FailureKind::PackRefused, text);
}

std::string Quoted(const std::string &text)
{
    return "\"" + text + "\"";
}

// The hash of a file extracted as "__Unknown/XXXXXXXX", when these are its parts.
std::optional<std::uint32_t> UnknownHash(const std::vector<std::string> &parts)
{
    return parts.size() == 2 ? ParseUnknownName(parts[0], parts[1]) : std::nullopt;
}

// RelativePath without a copy: a pass over a million names costs no allocation per name.
const std::string &RelativePathInPlace(std::string &name)
{
    for (char &c : name) {
        if (c == '/' || c == '\\')
            c = platform::kSeparator;
    }
    return name;
}

// The relative path, with the native separator, that extraction writes an entry of this name
// to; nothing for a name that it writes nowhere.
std::optional<std::string> ExtractedPath(std::string name)
{
    if (!NeedsFolding(RelativePathInPlace(name)))
        return name;
    return FoldRelativePath(name);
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
        return Failure(FailureKind::PackRefused,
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

// What pack needs of the names list: the name extraction gave each entry of the old archive
// (the first line with its hash; nothing for none), and for each file that no entry claims, the
// hash of the first line that extraction writes to its path.
struct ListedNames {
    std::vector<std::uint32_t> hashes;                 // the old archive's, sorted, once each
    HashIndex place;                                   // of each in `hashes`: a table small enough
    std::vector<std::optional<std::string>> nameOf;    // to stay in the caches, unlike a map's nodes
    std::vector<std::optional<std::uint32_t>> hashOf;  // of each file
};

// The name an old entry is extracted under, as ListedNames found it.
std::string OldName(const ListedNames &listed, std::uint32_t hash)
{
    const std::optional<std::string> &line = listed.nameOf[*listed.place.find(hash)];
    return line ? *line : UnknownName(hash);
}

// The file an old entry named `name` was extracted to, if the tree holds it: the one of its name,
// or else the one of its hash, where the name was found only since.
std::optional<std::size_t> ExtractedFile(const std::string &name, std::uint32_t hash,
                                         const std::unordered_map<std::string, std::size_t> &fileAt)
{
    for (const std::string &candidate : {name, UnknownName(hash)}) {
        const std::optional<std::string> path = ExtractedPath(candidate);
        if (const auto found = path ? fileAt.find(platform::NameKey(*path)) : fileAt.end(); found != fileAt.end())
            return found->second;
    }
    return std::nullopt;
}

// ListedNames from one pass over the list, held no longer than each line is looked at, that
// ends as soon as nothing more can change: once every hash of `table` has its line and every
// file that no entry claims has its own.
ListedNames ReadListedNames(const LineFeed &names, const std::vector<VfsEntry> &table,
                            const std::vector<TreeFile> &files,
                            const std::unordered_map<std::string, std::size_t> &fileAt)
{
    ListedNames listed;
    for (const VfsEntry &record : table)
        listed.hashes.push_back(record.NameHash);
    std::sort(listed.hashes.begin(), listed.hashes.end());
    listed.hashes.erase(std::unique(listed.hashes.begin(), listed.hashes.end()), listed.hashes.end());
    listed.place = HashIndex::OfHashes(listed.hashes.data(), listed.hashes.size());
    listed.nameOf.assign(listed.hashes.size(), std::nullopt);
    listed.hashOf.assign(files.size(), std::nullopt);
    std::size_t open = listed.hashes.size();
    // Files named by a hash need no line; which others do is known once the old names are.
    std::vector<bool> wanted(files.size());
    std::size_t unmatched = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        wanted[i] = !UnknownHash(files[i].parts);
        unmatched += wanted[i] ? 1u : 0u;
    }
    const auto settleClaims = [&] {
        for (const std::uint32_t hash : listed.hashes) {
            const std::optional<std::size_t> file = ExtractedFile(OldName(listed, hash), hash, fileAt);
            if (file && wanted[*file]) {
                wanted[*file] = false;
                unmatched -= listed.hashOf[*file] ? 0u : 1u;
            }
        }
    };
    if (open == 0)
        settleClaims();
    if (open == 0 && unmatched == 0)
        return listed;
    // Most lines are extracted to no file of the tree: a look at their last part tells.
    std::vector<std::string_view> lastParts;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (wanted[i])
            lastParts.push_back(files[i].parts.back());
    }
    const LastPartFilter filter(lastParts);
    std::string path;
    names([&](const char *line) {
        const std::uint32_t hash = HashName(line);
        if (open > 0) {
            const std::optional<std::size_t> found = listed.place.find(hash);
            if (found && !listed.nameOf[*found]) {
                listed.nameOf[*found] = line;
                if (--open == 0)
                    settleClaims();
            }
        }
        if (unmatched > 0 && filter.mayMatch(line)) {
            path.assign(line);
            std::optional<std::string> folded;
            const bool folds = NeedsFolding(RelativePathInPlace(path));
            if (folds)
                folded = FoldRelativePath(path);
            const auto found = !folds || folded ? fileAt.find(platform::NameKey(folds ? *folded : path)) : fileAt.end();
            if (found != fileAt.end() && wanted[found->second] && !listed.hashOf[found->second]) {
                listed.hashOf[found->second] = hash;
                --unmatched;
            }
        }
        return open > 0 || unmatched > 0;
    });
    return listed;
}

// Where an entry's bytes come from: a file of the tree, or the old archive.
struct Source {
    std::uint32_t hash = 0;
    std::optional<std::size_t> file;  // index into the tree's files
    VfsEntry old;                     // without a file: the old archive's record
    std::size_t oldIndex = 0;         // and its place in the old archive's table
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
Failure CopyFailure(const Failure &failure, std::size_t number, const std::string &archivePath, const Source &source,
                    const std::string &from, const std::string &oldPath)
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

}  // namespace

PackResult PackTree(const std::string &dir, const std::string &archivePath, const LineFeed &names,
                    const PackOptions &options, PackEvents &events)
{
    int error = 0;
    std::optional<platform::Folder> root = platform::Folder::Open(dir, error);
    if (!root)
        throw Failure::FileOpen(platform::FullPath(dir), platform::ErrorText(error));

    ArchivePlace place = CheckArchivePlace(*root, dir, archivePath);
    const platform::NodeInfo &existing = place.existing;

    std::optional<OpenedArchive> old;
    std::vector<VfsEntry> oldTable;
    if (options.like) {
        old = OpenArchive(*options.like);
        if (!old)
            Refuse(std::string(kInvalidArchiveText) + " " + Quoted(*options.like));
        if (existing.kind == platform::NodeKind::File && existing.identity && old->file.identity() == existing.identity)
            Refuse("The archive " + Quoted(archivePath) + " is the old archive " + Quoted(*options.like) +
                   " itself; pack writes a new archive, never the one it reads");
        oldTable = ReadWholeTable(*old);
    }
    if (existing.kind != platform::NodeKind::Missing && !options.force)
        Refuse("The archive " + Quoted(archivePath) + " exists; --force replaces it");

    // The tree, each file under the relative path that extraction gives it, as the file system
    // compares names (on Windows "Textures\a.dds" is where "textures\A.DDS" was written).
    const std::vector<TreeFile> files = ListTreeFiles(*root, dir);
    std::unordered_map<std::string, std::size_t> fileAt;
    fileAt.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        fileAt.emplace(platform::NameKey(JoinParts(files[i].parts, platform::kSeparator)), i);
    const ListedNames listed = ReadListedNames(names, oldTable, files, fileAt);

    // The old archive's entries first, in its order, each from the file extracting it gave.
    std::vector<Source> sources;
    std::vector<bool> claimed(files.size(), false);
    std::unordered_map<std::uint32_t, std::string> holderOf;  // hash -> what has it, for collisions
    PackResult result;
    std::vector<std::optional<std::size_t>> oldFile(oldTable.size());
    std::vector<std::string> oldName(oldTable.size());
    std::unordered_map<std::size_t, std::size_t> lastFor;  // file -> the last old entry extracted to it
    for (std::size_t i = 0; i < oldTable.size(); ++i) {
        const std::uint32_t hash = oldTable[i].NameHash;
        oldName[i] = OldName(listed, hash);
        oldFile[i] = ExtractedFile(oldName[i], hash, fileAt);
        if (oldFile[i])
            lastFor[*oldFile[i]] = i;
    }
    for (std::size_t i = 0; i < oldTable.size(); ++i) {
        const VfsEntry &record = oldTable[i];
        const std::optional<std::size_t> file = oldFile[i];
        if (file && lastFor[*file] != i) {
            // Extraction wrote this entry's file and then a later entry's over it: its own bytes
            // never reached the tree, so the old ones are all there is to keep.
            holderOf.emplace(record.NameHash, JoinParts(files[*file].parts, '/'));
            sources.push_back({record.NameHash, std::nullopt, record, i});
            continue;
        }
        if (!file) {
            ++result.missing;
            events.missing(oldName[i], options.keepMissing);
            if (!options.keepMissing)
                continue;
            holderOf.emplace(record.NameHash, oldName[i]);
        } else {
            claimed[*file] = true;
            holderOf.emplace(record.NameHash, JoinParts(files[*file].parts, '/'));
        }
        sources.push_back({record.NameHash, file, record, i});
    }

    // Then every other file, in path order.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (claimed[i])
            continue;
        const std::string shown = JoinParts(files[i].parts, '/');
        std::uint32_t hash;
        if (const std::optional<std::uint32_t> unknown = UnknownHash(files[i].parts)) {
            hash = *unknown;
        } else if (listed.hashOf[i]) {
            hash = *listed.hashOf[i];
        } else {
            const std::string text = JoinParts(files[i].parts, options.separator);
            hash = HashName(text);
            events.notInNames(text);
        }
        if (const auto [held, added] = holderOf.emplace(hash, shown); !added)
            Refuse(Quoted(held->second) + " and " + Quoted(shown) + " would both have the hash " + HashText(hash) +
                   "; rename one of them");
        sources.push_back({hash, i, VfsEntry{}});
        ++result.added;
    }

    std::vector<PlannedEntry> planned;
    planned.reserve(sources.size());
    for (const Source &source : sources)
        planned.push_back({source.hash, source.file ? files[*source.file].size : source.old.Size});
    const std::optional<std::vector<VfsEntry>> records = LayOutVfs(planned);
    if (!records)
        Refuse("The files of " + Quoted(dir) + " do not fit in an archive: " + std::to_string(PackedVfsSize(planned)) +
               " bytes in " + std::to_string(planned.size()) +
               " entries, where offsets and sizes stop at 4294967295 bytes (4 GiB - 1)");

    const auto tellPlanned = [&] {
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const Source &source = sources[i];
            events.entryPlanned(i + 1, source.file ? JoinParts(files[*source.file].parts, '/') : oldName[source.oldIndex]);
        }
    };
    if (options.dryRun) {
        // Everything is checked that can be before a byte is written: nothing more is done.
        tellPlanned();
        for (const PlannedEntry &entry : planned)
            result.bytes += entry.size;
        result.entries = sources.size();
        return result;
    }

    const bool replacing = existing.kind != platform::NodeKind::Missing;  // with --force, or refused by now
    NewArchiveFile output(std::move(place.folder), place.name, archivePath, replacing);
    platform::File &out = output.file();
    const std::string table =
        EncodeVfsTable(old ? old->header.Magic : kVfsMagic, static_cast<std::int32_t>(records->size()), *records);
    out.seek(0);
    if (out.write(table.data(), table.size()) != table.size())
        throw Failure::StreamWrite(platform::ErrorTextOf(out)).about("Writing the table of " + Quoted(archivePath));
    tellPlanned();
    // Each entry's data has its own place in the new archive, so entries are copied on as many
    // threads as the machine has cores, each with handles of its own on the new archive, the
    // old one and the tree, taking the next entry in table order. Every entry before one that
    // fails was taken before it, and is finished before the threads stop: the failure told is the
    // first in table order, as one entry at a time would tell it.
    struct Lane {
        std::optional<platform::File> out;  // the first lane's is `out` itself
        std::optional<platform::File> old;
        TreeReader reader;
    };
    std::vector<Lane> lanes;
    // All of them write the one file, whose every write takes its lock: beyond a few, threads
    // would only wait on one another.
    constexpr std::size_t kMostThreads = 4;
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMostThreads);
    const std::size_t wanted =
        std::min<std::size_t>(options.threads > 0 ? options.threads : cores, std::max<std::size_t>(sources.size(), 1));
    // Threads, and the folders of the tree that each holds open, fit the files the process may
    // still open, however low its limit is set.
    const HandleShares shares = ShareHandles(platform::OpenFilesLeft(), wanted - 1);
    const std::size_t threads = shares.threads + 1;
    const std::size_t held = std::max<std::size_t>(shares.foldersHeld / threads, 1);
    lanes.reserve(threads);
    lanes.push_back({std::nullopt, std::nullopt, TreeReader(*root, dir, held)});
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            std::optional<platform::File> oldCopy;
            if (old)
                oldCopy = old->file.duplicate(*options.like);
            lanes.push_back({out.duplicate(archivePath), std::move(oldCopy), TreeReader(*root, dir, held)});
        } catch (const std::exception &) {
            break;  // no more handles to be had: fewer threads, then
        }
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> copied{0};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<bool> stopping{false};
    bool stopAsked = false;
    std::size_t reported = 0;
    std::mutex failureMutex;
    std::size_t failedAt = sources.size();
    std::exception_ptr failure;
    // The run's own thread is the first lane, and the only one that asks whether to stop and
    // tells of progress.
    // Asked between spans of a long copy too, on every thread: a stop comes within a moment. (Not
    // a failure of a later entry: the entries before it are copied whole, so that it is told.)
    const auto stopNow = [&] { return options.stopRequested && options.stopRequested(); };
    // One entry's bytes into place; a failure told with where they came from.
    const auto copyEntry = [&](Lane &lane, std::size_t i) {
        const Source &source = sources[i];
        const VfsEntry &record = (*records)[i];
        platform::File &target = lane.out ? *lane.out : out;
        try {
            if (source.file) {
                platform::File file = lane.reader.open(files[*source.file]);
                CopyBytes(target, record.Offset, file, 0, record.Size, stopNow);
            } else {
                CopyBytes(target, record.Offset, lane.old ? *lane.old : old->file, source.old.Offset, record.Size,
                          stopNow);
            }
        } catch (const Failure &copying) {
            const std::string from = source.file ? lane.reader.shown(files[*source.file]) : oldName[source.oldIndex];
            throw CopyFailure(copying, i + 1, archivePath, source, from, options.like.value_or(""));
        }
    };
    const auto copyAll = [&](Lane &lane, bool first) {
        for (;;) {
            if (first && options.stopRequested && options.stopRequested()) {
                stopAsked = true;
                stopping = true;
            }
            if (stopping)
                return;
            const std::size_t i = next.fetch_add(1);
            if (i >= sources.size())
                return;
            try {
                copyEntry(lane, i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
                stopping = true;
                return;
            }
            bytes += (*records)[i].Size;
            const std::size_t done = ++copied;
            if (first) {
                reported = done;
                events.entryWritten(done, sources.size(), bytes);
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < lanes.size(); ++t) {
        try {
            helpers.emplace_back(copyAll, std::ref(lanes[t]), false);
        } catch (const std::exception &) {
            break;
        }
    }
    try {
        copyAll(lanes.front(), true);
    } catch (...) {
        // Only the stop question and progress can throw here: the helpers finish what they took
        // first.
        stopping = true;
        for (std::thread &helper : helpers)
            helper.join();
        throw;
    }
    for (std::thread &helper : helpers)
        helper.join();
    // A copy's own handle that cannot be closed cleanly lost data the system took.
    for (std::size_t t = 1; t < lanes.size(); ++t) {
        if (!lanes[t].out->close() && !failure) {
            failure = std::make_exception_ptr(
                Failure::StreamWrite(platform::ErrorTextOf(*lanes[t].out)).about("Writing " + Quoted(archivePath)));
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    // Also a stop asked for while the helpers finished the last entries: the run ended stopped.
    if (stopAsked || (options.stopRequested && options.stopRequested()))
        throw RunStopped();
    if (reported < sources.size())
        events.entryWritten(sources.size(), sources.size(), bytes);
    result.bytes = bytes;
    result.entries = sources.size();
    // Without --force the name must still be free: whatever took it meanwhile is left alone.
    output.commit();
    return result;
}

}  // namespace brimvale
