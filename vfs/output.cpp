#include "output.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "failure.h"
#include "vfs_failure.h"

namespace brimvale {

namespace {

constexpr int kMaxLinksFollowed = 40;  // as many as Linux follows before it gives up
// How often a name that changes under the walk is looked at again before the walk gives up.
constexpr int kMaxRaces = 8;
// Folders held open between entries: enough for the trees of most archives.
constexpr std::size_t kMostFoldersHeld = 1024;
// What the run's own thread holds beside the folders it keeps: the root, the file it writes,
// the folders of one path deeper than those held, and the few that libraries open meanwhile.
constexpr std::size_t kRunOwnFiles = 8;
// A writer thread holds a handle on the archive and the file it writes; it is worth its files
// only with a few folders of the queue to work in as well.
constexpr std::size_t kThreadFiles = 2;
constexpr std::size_t kFilesPerThread = 8;
// More folders than the writers' queue ever holds entries.
constexpr std::size_t kMostQueuedFolders = std::size_t{1} << 16;
// Bits that tell the paths of a run's entries apart, most of the time: 128 KiB. In a run of
// 50,000 entries a new path finds its bit set one time in twenty, which costs a look on disk; a
// larger field costs memory, all of it touched as it is made.
constexpr std::size_t kPathBits = std::size_t{1} << 20;

[[noreturn]] void ThrowCreate(const std::string &path, int error)
{
    throw Failure::FileCreate(path, platform::ErrorText(error));
}

[[noreturn]] void ThrowCreate(const std::string &path, platform::Condition condition)
{
    ThrowCreate(path, platform::ErrorCode(condition));
}

// Copies the entry into the new file `name` in `folder` and closes it. Stopped, it removes the
// file: nothing is left half made.
void WriteNewFile(platform::File output, const platform::Folder &folder, const std::string &name,
                  platform::File &archive, const VfsEntry &entry, const std::string &fullPath,
                  const std::function<bool()> &stop)
{
    try {
        FillEntryFile(output, archive, entry.Offset, entry.Size, fullPath, stop);
    } catch (const RunStopped &) {
        output.close();
        int error = 0;
        folder.removeFile(name, error);
        throw;
    }
}

}  // namespace

bool IsDirectory(const std::string &path)
{
    const std::uint32_t attributes = platform::FileAttributes(path);
    return attributes != platform::kNoAttributes && (attributes & platform::kDirectoryAttribute) != 0;
}

std::optional<FolderFailure> MakeFolders(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    if (platform::PathTooLong(path))
        return FolderFailure{path, platform::ErrorCode(platform::Condition::NameTooLong)};
    // Every level is a beginning of the path: only their lengths are kept, from the one asked
    // for up to the topmost missing one, however deep the path goes.
    std::vector<std::size_t> missing;
    std::size_t length = path.size();
    for (;;) {
        if (length > 0 && path[length - 1] == platform::kSeparator)
            --length;
        const std::string folder = path.substr(0, length);
        if (platform::IsTopFolder(folder) || IsDirectory(folder))
            break;
        const std::size_t parent = EntryFolder(folder).size();
        if (parent == length)  // still ends with a separator (or a colon): nothing to make here
            break;
        missing.push_back(length);
        length = parent;
        if (length == 0)
            break;
    }
    for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
        const std::string folder = path.substr(0, *level);
        int error = 0;
        // Made meanwhile by someone else is made all the same.
        if (!platform::CreateOneFolder(folder, &error) && !(platform::IsNameTaken(error) && IsDirectory(folder)))
            return FolderFailure{folder, error};
    }
    return std::nullopt;
}

bool ForceDirs(const std::string &path)
{
    return !MakeFolders(path).has_value();
}

HandleShares ShareHandles(std::size_t left, std::size_t threads)
{
    std::size_t spare = left > kRunOwnFiles ? left - kRunOwnFiles : 0;
    threads = std::min(threads, spare / kFilesPerThread);
    if (threads > 0)
        spare -= threads * kThreadFiles + 1;  // and the handle on the archive of the caller's writes
    // Half of what is left is held between entries; the other half leaves the walks of deep
    // paths room, or goes to the writers' queue.
    const std::size_t held = std::clamp<std::size_t>(spare / 2, 1, kMostFoldersHeld);
    const std::size_t queued = threads > 0 ? std::clamp<std::size_t>(spare - held, threads, kMostQueuedFolders) : 0;
    return HandleShares{threads, held, queued};
}

OutputSteps::OutputSteps(std::string outputRoot, std::optional<platform::FileIdentity> archive,
                         std::size_t foldersHeld)
    : m_outputRoot(platform::FullPath(outputRoot)), m_archive(archive),
      m_folders(foldersHeld > 0 ? foldersHeld : ShareHandles(platform::OpenFilesLeft(), 0).foldersHeld)
{
    if (m_outputRoot.empty() || m_outputRoot.back() != platform::kSeparator)
        m_outputRoot += platform::kSeparator;
}

const platform::Folder &OutputSteps::root(const std::string &fullPath)
{
    if (!m_root.isOpen()) {
        if (const std::optional<FolderFailure> failure = MakeFolders(m_outputRoot)) {
            // Something other than a folder in the way says so about the file, as further down.
            if (platform::IsNameTaken(failure->error))
                ThrowCreate(fullPath, platform::Condition::NotAFolder);
            ThrowCreate(failure->folder, failure->error);
        }
        int error = 0;
        std::optional<platform::Folder> opened = platform::Folder::Open(m_outputRoot, error);
        if (!opened)
            ThrowCreate(m_outputRoot, error);
        m_root = std::move(*opened);
        m_resolvedRoot = m_root.resolvedPath();
    }
    return m_root;
}

void OutputSteps::forgetFolders()
{
    m_root = platform::Folder();
    m_folders.clear();
}

struct OutputSteps::Walk {
    Walk(OutputSteps &owner, const std::string &name, const std::string &shownPath,
         std::vector<EntryWriters::MadeFolder> *madeFolders, const std::string &relative)
        : steps(owner), entryName(name), fullPath(shownPath), made(madeFolders), parts(PathComponents(relative)),
          fileNamed(!parts.back().empty())
    {
    }

    OutputSteps &steps;
    const std::string &entryName;
    const std::string &fullPath;
    std::vector<EntryWriters::MadeFolder> *made;
    std::vector<std::string> parts;
    // The last name of all is the file's, unless the path names a folder.
    bool fileNamed = false;
    // The folders walked so far, each opened inside the one before it, and their names, for
    // messages. The walk starts in the deepest folder of the path that is held open already, or
    // at the root.
    std::vector<platform::Folder> folders;
    std::vector<std::string> names;
    std::size_t start = 0;   // how many of the path's names are walked
    std::string walkedText;  // the path's own names walked so far, while no link was followed
    // The names still to walk, the next one last.
    std::vector<std::string> pending;
    bool linkFollowed = false;
    bool fileThroughLink = false;
    int links = 0;
    int races = 0;

    std::string folderPath(const std::string &name) const
    {
        std::string path = steps.m_outputRoot;
        for (const std::string &walked : names)
            path += walked + platform::kSeparator;
        return path + name;
    }

    // A folder reached by the path's own names is held for the entries that follow.
    void entered(platform::Folder folder, std::string name)
    {
        if (!linkFollowed) {
            walkedText += name + platform::kSeparator;
            steps.m_folders.keep(walkedText, folder);
        }
        folders.push_back(std::move(folder));
        names.push_back(std::move(name));
    }
};

OutputSteps::Walk OutputSteps::startWalk(const std::string &entryName, const std::string &relative,
                                         const std::string &fullPath, bool fromRoot,
                                         std::vector<EntryWriters::MadeFolder> *made)
{
    Walk walk(*this, entryName, fullPath, made, relative);
    walk.folders.push_back(root(fullPath));
    const std::vector<std::string> &parts = walk.parts;
    std::size_t start = fromRoot ? 0 : parts.size() - 1;
    for (; start > 0; --start) {
        walk.walkedText.clear();
        for (std::size_t k = 0; k < start; ++k)
            walk.walkedText += parts[k] + platform::kSeparator;
        if (const platform::Folder *held = m_folders.find(walk.walkedText)) {
            walk.folders.push_back(*held);
            walk.names.assign(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(start));
            break;
        }
    }
    if (start == 0)
        walk.walkedText.clear();
    walk.start = start;
    walk.pending.assign(parts.rbegin(), parts.rend() - static_cast<std::ptrdiff_t>(start));
    return walk;
}

void OutputSteps::followLink(Walk &walk, const std::string &name, bool isFile)
{
    const std::optional<std::string> target = walk.folders.back().linkTarget(name);
    if (++walk.links > kMaxLinksFollowed || !target || target->empty())
        throw OutsideRootFailure(walk.entryName);
    walk.linkFollowed = true;
    std::string rest = *target;
    if (platform::IsAbsolutePath(rest)) {
        std::optional<std::string> below;
        if (!m_resolvedRoot.empty())
            below = platform::PathBelow(m_resolvedRoot, rest);
        if (!below)
            throw OutsideRootFailure(walk.entryName);
        walk.folders.resize(1);
        walk.names.clear();
        walk.start = 0;
        rest = std::move(*below);
    }
    std::vector<std::string> targetParts = PathComponents(rest);
    if (isFile) {
        walk.fileThroughLink = true;
        walk.fileNamed = !targetParts.back().empty();
    }
    for (auto part = targetParts.rbegin(); part != targetParts.rend(); ++part)
        walk.pending.push_back(std::move(*part));
}

OutputSteps::Entering OutputSteps::enterFolder(Walk &walk, std::string &name, platform::NodeKind kind, int &error)
{
    const platform::Folder &folder = walk.folders.back();
    switch (kind) {
    case platform::NodeKind::Missing:
        if (folder.makeFolder(name, error)) {
            if (walk.made != nullptr)
                walk.made->push_back({folder, name});
            if (std::optional<platform::Folder> opened = folder.openFolder(name, error)) {
                walk.entered(std::move(*opened), std::move(name));
                if (!walk.linkFollowed)
                    m_madeFolders.insert(walk.walkedText);
                return Entering::Entered;
            }
        } else if (platform::IsNameMissing(error)) {
            forgetFolders();  // the folder it was to go in is gone: from the root again
            return Entering::FolderGone;
        } else if (!platform::IsNameTaken(error)) {
            ThrowCreate(walk.folderPath(name), error);
        }
        return Entering::LookAgain;  // made by another meanwhile, or changed since
    case platform::NodeKind::Folder:
        if (std::optional<platform::Folder> opened = folder.openFolder(name, error)) {
            walk.entered(std::move(*opened), std::move(name));
            return Entering::Entered;
        }
        return Entering::LookAgain;  // changed since it was looked at
    default:
        ThrowCreate(walk.fullPath, platform::Condition::NotAFolder);
    }
}

std::optional<OutputSteps::Place> OutputSteps::walk(const std::string &entryName, const std::string &relative,
                                                    const std::string &fullPath, bool fromRoot,
                                                    std::vector<EntryWriters::MadeFolder> *made)
{
    Walk walking = startWalk(entryName, relative, fullPath, fromRoot, made);
    while (!walking.pending.empty()) {
        std::string name = std::move(walking.pending.back());
        walking.pending.pop_back();
        const bool isFile = walking.fileNamed && walking.pending.empty();
        if (name.empty() || name == ".") {
            walking.fileNamed = walking.fileNamed && !isFile;
            continue;
        }
        if (name == "..") {
            if (walking.folders.size() == 1)
                throw OutsideRootFailure(entryName);
            // Above the held folder the walk began in: its folders are walked from the root.
            if (walking.folders.size() == 2 && walking.start > 0)
                return walk(entryName, relative, fullPath, true, made);
            walking.folders.pop_back();
            walking.names.pop_back();
            walking.fileNamed = walking.fileNamed && !isFile;
            continue;
        }
        int error = 0;
        const platform::NodeInfo node = walking.folders.back().inspect(name, error);
        if (error != 0)
            ThrowCreate(fullPath, error);
        if (node.kind == platform::NodeKind::Link) {
            followLink(walking, name, isFile);
            continue;
        }
        if (isFile)
            return Place{walking.folders.back(), std::move(name), !walking.fileThroughLink};
        const Entering entering = enterFolder(walking, name, node.kind, error);
        if (entering == Entering::Entered)
            continue;
        if (entering == Entering::FolderGone)
            return std::nullopt;
        if (++walking.races > kMaxRaces)
            ThrowCreate(walking.folderPath(name), error != 0 ? error : platform::ErrorCode(platform::Condition::NotAFolder));
        walking.pending.push_back(std::move(name));
    }
    // The path names a folder, made or found; no file can be made there.
    ThrowCreate(fullPath, platform::Condition::IsAFolder);
}

std::optional<platform::File> OutputSteps::createAt(const Place &place, const std::string &entryName,
                                                    const std::string &fullPath)
{
    for (int races = 0; races <= kMaxRaces; ++races) {
        int error = 0;
        if (std::optional<platform::File> created = place.folder.createFile(place.name, error))
            return created;
        if (platform::IsNameMissing(error)) {
            forgetFolders();  // the folder is gone: from the root again
            return std::nullopt;
        }
        if (!platform::IsNameTaken(error))
            ThrowCreate(fullPath, error);
        const platform::NodeInfo node = place.folder.inspect(place.name, error);
        if (error != 0)
            ThrowCreate(fullPath, error);
        switch (node.kind) {
        case platform::NodeKind::Missing:
            continue;  // gone meanwhile
        case platform::NodeKind::Folder:
            ThrowCreate(fullPath, platform::Condition::IsAFolder);
        case platform::NodeKind::Link:
            return std::nullopt;  // put there since the walk: walked again
        case platform::NodeKind::Other:
            throw Failure::FileCreate(fullPath, platform::ErrorText(platform::ErrorCode(platform::Condition::NotAFile)))
                .about("Entry \"" + entryName +
                       "\": a FIFO, a device or a socket has the name, and only a regular file is replaced");
        case platform::NodeKind::File:
            break;
        }
        // Replaced by a new file, never written in place: another link to it (a copy made with
        // hard links, a file of someone else's) keeps what it holds.
        if (m_archive && node.identity == m_archive)
            throw OverArchiveFailure(entryName);
        if (node.readOnly)
            ThrowCreate(fullPath, platform::Condition::ReadOnly);
        if (!place.folder.removeFile(place.name, error) && !platform::IsNameMissing(error))
            ThrowCreate(fullPath, error);
    }
    ThrowCreate(fullPath, platform::Condition::NotAFile);
}

void OutputSteps::takeBackFolders(std::vector<EntryWriters::MadeFolder> &made)
{
    if (made.empty())
        return;
    EntryWriters::TakeBack(made);
    forgetFolders();  // some of those held may be gone
}

void OutputSteps::writeReturned(const std::vector<EntryWriters::Returned> &returned, platform::File &archive)
{
    // The writers may have taken back folders of the entries they hand back, and of later ones.
    if (!returned.empty())
        forgetFolders();
    for (const EntryWriters::Returned &entry : returned)
        writeEntry(entry.entryName, archive, entry.entry);
}

OutputSteps::Target OutputSteps::targetOf(const std::string &entryName) const
{
    std::string relative = RelativePath(entryName);
    if (NeedsFolding(relative)) {
        std::optional<std::string> folded = FoldRelativePath(relative);
        if (!folded)
            throw OutsideRootFailure(entryName);
        relative = std::move(*folded);
    }
    // A device name, or one the system would cut, would write elsewhere than the name says.
    for (const std::string &part : PathComponents(relative)) {
        if (platform::IsReservedName(part))
            throw ReservedNameFailure(entryName);
    }
    std::string fullPath = m_outputRoot + relative;
    // Refused before anything is made for it, however deep it goes.
    if (platform::PathTooLong(fullPath))
        ThrowCreate(fullPath, platform::Condition::NameTooLong);
    std::string folderText = EntryFolder(relative);
    std::string fileName = relative.substr(folderText.size());
    return Target{std::move(relative), std::move(fullPath), std::move(folderText), std::move(fileName)};
}

bool OutputSteps::firstTimeSeen(const std::string &relative)
{
    if (m_pathsSeen.empty())
        m_pathsSeen.resize(kPathBits / 64);
    const std::size_t bit = std::hash<std::string>()(relative) % kPathBits;
    std::uint64_t &word = m_pathsSeen[bit / 64];
    const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
    const bool first = (word & mask) == 0;
    word |= mask;
    return first;
}

void OutputSteps::writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry,
                             EntryWriters *writers)
{
    const Target target = targetOf(entryName);
    if (writers != nullptr) {
        if (handOver(target, entryName, archive, entry, *writers))
            return;
        // What follows may replace a file, or make folders, which a failure of an entry still
        // being written would have prevented.
        writeReturned(writers->drain(), archive);
    }
    writeHere(target, entryName, archive, entry);
}

bool OutputSteps::handOver(const Target &target, const std::string &entryName, platform::File &archive,
                           const VfsEntry &entry, EntryWriters &writers)
{
    const bool firstTime = firstTimeSeen(target.relative);
    if (target.fileName.empty())
        return false;
    // A new file in an open folder is the writers' to make.
    if (const platform::Folder *held = m_folders.find(target.folderText)) {
        EntryWriters::EntryJob job{*held, target.folderText, target.fileName, entryName, target.fullPath, entry, {}};
        return queue(job, firstTime, archive, writers);
    }
    // Folders made out of turn can be taken back only where the writers' open folders do not
    // keep them from going.
    return platform::OpenFoldersCanBeRemoved() && handOverAhead(target, entryName, archive, entry, writers, firstTime);
}

bool OutputSteps::handOverAhead(const Target &target, const std::string &entryName, platform::File &archive,
                                const VfsEntry &entry, EntryWriters &writers, bool firstTime)
{
    // Its folders are made now, while the entries before it are still being written, and come
    // with it to the writers, who take them back should one of those fail. False when it must
    // wait for them after all, as its failure must (what was made for it is gone again by then).
    EntryWriters::EntryJob job{{}, target.folderText, {}, entryName, target.fullPath, entry, {}};
    std::optional<Place> place;
    try {
        place = walk(entryName, target.relative, target.fullPath, false, &job.madeFolders);
    } catch (...) {
        // Met again, and told, once the entries before it are written.
        takeBackFolders(job.madeFolders);
        return false;
    }
    if (place && place->cacheable) {
        job.folder = place->folder;
        job.name = place->name;
        if (queue(job, firstTime, archive, writers)) {
            m_folders.keep(target.folderText, place->folder);
            return true;
        }
    }
    takeBackFolders(job.madeFolders);
    return false;
}

bool OutputSteps::queue(EntryWriters::EntryJob &job, bool firstTime, platform::File &archive, EntryWriters &writers)
{
    // In a folder this run made, a name that no entry had before is free: no need to look. Should
    // someone else have put a file there meanwhile, the writers hand the entry back.
    bool missing = firstTime && m_madeFolders.count(job.folderText) > 0;
    if (!missing) {
        int error = 0;
        missing = job.folder.inspect(job.name, error).kind == platform::NodeKind::Missing && error == 0;
    }
    if (!missing)
        return false;
    // Not queued, the folders made for it are gone again (the writers remove them before
    // anything of theirs); some of those held open may be among them.
    const bool madeAny = !job.madeFolders.empty();
    std::vector<EntryWriters::Returned> returned;
    bool queued = false;
    try {
        queued = writers.push(std::move(job), returned);
    } catch (...) {
        if (madeAny)
            forgetFolders();
        throw;
    }
    if (queued)
        return true;
    if (madeAny)
        forgetFolders();
    writeReturned(returned, archive);
    return false;
}

void OutputSteps::writeHere(const Target &target, const std::string &entryName, platform::File &archive,
                            const VfsEntry &entry)
{
    // The folder of an earlier entry is open already: a new file there is one call.
    const platform::Folder *held = target.fileName.empty() ? nullptr : m_folders.find(target.folderText);
    if (held != nullptr) {
        int error = 0;
        if (std::optional<platform::File> created = held->createFile(target.fileName, error)) {
            WriteNewFile(std::move(*created), *held, target.fileName, archive, entry, target.fullPath, m_stop);
            return;
        }
        // A name that is taken is looked at below; a folder that went away is made again.
        if (!platform::IsNameTaken(error) && !platform::IsNameMissing(error))
            ThrowCreate(target.fullPath, error);
        if (platform::IsNameMissing(error))
            m_folders.forget(target.folderText);
    }
    // The folders made for the entry go again should a stop abandon it.
    std::vector<EntryWriters::MadeFolder> made;
    for (int races = 0;; ++races) {
        // Written here, not by the writers: a failure of the first entry of a folder is told
        // before the run goes on.
        const std::optional<Place> place = walk(entryName, target.relative, target.fullPath, false, &made);
        std::optional<platform::File> created;
        if (place)
            created = createAt(*place, entryName, target.fullPath);
        if (created) {
            if (place->cacheable)
                m_folders.keep(target.folderText, place->folder);
            try {
                WriteNewFile(std::move(*created), place->folder, place->name, archive, entry, target.fullPath,
                             m_stop);
            } catch (const RunStopped &) {
                takeBackFolders(made);
                throw;
            }
            return;
        }
        if (races == kMaxRaces)
            ThrowCreate(target.fullPath, platform::Condition::NotAFile);
    }
}

}  // namespace brimvale
