// Where an entry lands on disk, and the writing of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entry_copy.h"
#include "entry_writers.h"
#include "open_folders.h"
#include "paths.h"
#include "platform.h"
#include "vfs_format.h"

namespace brimvale {

// True when the path names an existing folder.
bool IsDirectory(const std::string &path);

// Creates the folder `path` names and every missing folder above it, from the topmost missing
// one down; the first that cannot be made stops the ones below it. False when one of the
// creations it tries fails. An empty path, or one that is the top of the file system once one
// trailing separator is removed ("/" here, a drive such as "C:" on Windows), gives true and
// touches nothing; so does a path that still ends with a separator then. A path longer than the
// system takes gives false at once.
bool ForceDirs(const std::string &path);

// ForceDirs that says what failed: nothing when it gives true, otherwise the folder that could
// not be made and the system's error code.
struct FolderFailure {
    std::string folder;
    int error;
};
std::optional<FolderFailure> MakeFolders(const std::string &path);

// How a run shares out the files it may still open (`left`, see platform::OpenFilesLeft) when
// `threads` threads besides its own are wanted to write: the threads it gets (each holds a
// handle on the archive and the file it writes), the folders it holds open between entries,
// and those its writers' queue may hold (nothing without threads). What the run's own thread
// needs (the root, the file it writes, the folders of one path beyond those held) comes first;
// a thread is given only with room for folders of its own to work in.
struct HandleShares {
    std::size_t threads;
    std::size_t foldersHeld;
    std::size_t queuedFolders;
};
HandleShares ShareHandles(std::size_t left, std::size_t threads);

// The output steps of one run: every entry goes below one root, and none may leave it.
//
// Folders are walked and files made through open folders, one name at a time, never by their
// paths: a link met on the way is followed only where it leads to a place inside the root, and
// another program that changes the tree while the run goes on (a link planted, a folder swapped
// for a link) cannot make it write outside. A file that is there already is replaced by a new
// one, so that other links to it keep their contents.
class OutputSteps {
public:
    // `outputRoot` is made absolute against the current folder. `archive` is the identity of
    // the archive being read, which is never replaced. `foldersHeld` bounds the folders held
    // open between entries; 0 takes a share of the files the process may still open (see
    // ShareHandles).
    explicit OutputSteps(std::string outputRoot, std::optional<platform::FileIdentity> archive = std::nullopt,
                         std::size_t foldersHeld = 0);

    // The absolute root, with its trailing separator.
    const std::string &outputRoot() const { return m_outputRoot; }
    // Asked between spans of a long copy made here: true abandons the entry, its file and the
    // folders made for it removed again, and throws RunStopped.
    void stopWhen(std::function<bool()> stop) { m_stop = std::move(stop); }

    // Writes one entry below the root: its folders, then its file. The root is made with the
    // first entry. An entry whose path, folded and with existing links followed, lies outside the
    // root creates nothing and throws Failure "Entry "<name>" lies outside the output folder";
    // one whose file is the archive itself creates nothing and throws Failure "Entry "<name>"
    // would overwrite the archive"; one with a name that no file on this system can have (a
    // device such as NUL on Windows) creates nothing and throws Failure "Entry "<name>" is not a
    // valid file name on this system". Throws "Cannot create file" for the folder or the file that
    // cannot be made (a path too long for the system before anything is made).
    // With `writers`, an entry whose file is new is handed to them, to be made and written while
    // the run goes on (see EntryWriters). Its folders, when it needs new ones, are made here first
    // and go to the writers with it, who take them back should an entry before it fail; where the
    // system keeps open folders from being removed (Windows), such an entry waits for the
    // writers first instead, as does one that replaces a file. The entries they hand back are
    // written here, in order.
    void writeEntry(const std::string &entryName, platform::File &archive, const VfsEntry &entry,
                    EntryWriters *writers = nullptr);
    // Writes, one at a time and in order, entries that the writers handed back.
    void writeReturned(const std::vector<EntryWriters::Returned> &returned, platform::File &archive);

private:
    // An entry's path below the root, checked, before anything is made for it.
    struct Target {
        std::string relative;    // folded
        std::string fullPath;    // as messages show it
        std::string folderText;  // the folder part of `relative`
        std::string fileName;    // the rest; empty when the path names a folder
    };
    // Where an entry's file is to be made: an open folder and the name in it.
    struct Place {
        platform::Folder folder;
        std::string name;
        bool cacheable;  // the folder is the one the entry's folder part leads to
    };
    // One walk of an entry's path (see walk()).
    struct Walk;
    enum class Entering { Entered, LookAgain, FolderGone };

    // The entry's path, or the Failure that refuses it before anything is made.
    Target targetOf(const std::string &entryName) const;
    // True when no entry of the run had `relative` before, as far as m_pathsSeen tells.
    bool firstTimeSeen(const std::string &relative);
    // Hands the entry to the writers when its file is new; false when the caller is to write it,
    // after the writers are drained.
    bool handOver(const Target &target, const std::string &entryName, platform::File &archive,
                  const VfsEntry &entry, EntryWriters &writers);
    // The first entry of a folder that is not open: its folders are made now and go with it.
    bool handOverAhead(const Target &target, const std::string &entryName, platform::File &archive,
                       const VfsEntry &entry, EntryWriters &writers, bool firstTime);
    // Pushes `job` when its file is new; false when it is not queued, the entries the writers
    // handed back written first. The folders made for a job that is not pushed stay in it.
    bool queue(EntryWriters::EntryJob &job, bool firstTime, platform::File &archive, EntryWriters &writers);
    // Writes the entry here, one at a time: its folders, then its file.
    void writeHere(const Target &target, const std::string &entryName, platform::File &archive,
                   const VfsEntry &entry);
    // The root, made and opened with the first entry (and again should it go away).
    const platform::Folder &root(const std::string &fullPath);
    // Lets go of the open folders, the root included: something removed one of them.
    void forgetFolders();
    // Walks `relative` from the root (or from the deepest of its folders held open already),
    // following links that stay inside and making the folders that are missing, to the place of
    // the entry's file. Nothing when a folder went away on the way, so that the walk must start
    // again. The folders it makes are added to `made`, when given, in the order made.
    std::optional<Place> walk(const std::string &entryName, const std::string &relative,
                              const std::string &fullPath, bool fromRoot = false,
                              std::vector<EntryWriters::MadeFolder> *made = nullptr);
    // The walk of `relative`, started in the deepest of its folders held open (or at the root).
    Walk startWalk(const std::string &entryName, const std::string &relative, const std::string &fullPath,
                   bool fromRoot, std::vector<EntryWriters::MadeFolder> *made);
    // Follows the link `name` in the walk's folder, as the system would, while it stays below
    // the root; throws OutsideRoot where it does not.
    void followLink(Walk &walk, const std::string &name, bool isFile);
    // Enters the folder `name` of the walk's folder, made when it is `Missing`.
    Entering enterFolder(Walk &walk, std::string &name, platform::NodeKind kind, int &error);
    // Takes back the folders of `made` (see EntryWriters::TakeBack), letting go of the folders
    // held open, some of which may be gone.
    void takeBackFolders(std::vector<EntryWriters::MadeFolder> &made);
    // Makes the new file at `place`, replacing a file that is there; nothing when the name or
    // its folder changed since the walk (a link put there, the folder removed), which must then
    // be walked again.
    std::optional<platform::File> createAt(const Place &place, const std::string &entryName,
                                           const std::string &fullPath);

    std::string m_outputRoot;
    std::optional<platform::FileIdentity> m_archive;
    std::function<bool()> m_stop;
    platform::Folder m_root;
    std::string m_resolvedRoot;
    // Folders of earlier entries, open. An open folder cannot be redirected, so it is never
    // looked up again while it is held.
    OpenFolders m_folders;
    // The folders this run made (by their relative text), and, with writers, one bit per hash of
    // the relative paths of the entries so far: a name whose bit is set may have come before and
    // is looked at on disk. A fixed 128 KiB, however many entries there are.
    std::unordered_set<std::string> m_madeFolders;
    std::vector<std::uint64_t> m_pathsSeen;
};

}  // namespace brimvale
