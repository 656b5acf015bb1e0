// The files of a folder tree read as someone else may have laid it out: walked one name at a
// time from an open folder, never through a link, and never opening anything but regular files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "open_folders.h"
#include "platform.h"

namespace brimvale {

struct TreeFile {
    std::vector<std::string> parts;  // the names from the root down, the file's own last
    std::uint64_t size = 0;
    std::optional<platform::FileIdentity> identity;
};

// The parts with `separator` between them.
std::string JoinParts(const std::vector<std::string> &parts, char separator);

// Every regular file below `root`, in path order: folder by folder, the names of each in byte
// order, a folder's files where its name sorts. `shownRoot` is the root as the user named it,
// for messages. Throws Failure naming the path of a symbolic link (never followed, whether it
// leads in or out of the tree), of anything that is neither a file nor a folder (never opened),
// of a folder more than 256 folders deep, of a file that extraction would not give back under
// its path (a backslash in a name, which it takes for a separator, or a line break, which no
// names list holds), and "Cannot open file" for a folder that cannot be read.
std::vector<TreeFile> ListTreeFiles(const platform::Folder &root, const std::string &shownRoot);

// Opens the files that ListTreeFiles found, from the root one name at a time and never through a
// link, holding the folders on the way open between files (at most `foldersHeld`, and never more
// than 64: packing goes through a tree folder by folder, so a few are plenty).
class TreeReader {
public:
    TreeReader(platform::Folder root, std::string shownRoot, std::size_t foldersHeld = SIZE_MAX);

    // The file, for reading. Throws Failure when it cannot be opened, or when it is no longer the
    // file that was listed (another file put there, its length changed, a link or a special
    // file in its place or in a folder's on the way) so that the archive would not hold what its
    // table says.
    platform::File open(const TreeFile &file);

    // The file's path as messages show it.
    std::string shown(const TreeFile &file) const;

private:
    const platform::Folder &folderOf(const TreeFile &file);

    platform::Folder m_root;
    std::string m_shownRoot;
    OpenFolders m_folders;
};

}  // namespace brimvale
