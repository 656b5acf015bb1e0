#include "source_tree.h"

#include <algorithm>
#include <string>
#include <utility>

#include "failure.h"
#include "paths.h"
#include "vfs_failure.h"

namespace brimvale {

namespace {

// Folders held open between files: packing goes through a tree folder by folder, so a few are
// plenty, and the rest of what the system lets a process hold stays free.
constexpr std::size_t kFoldersHeld = 64;
// Folders inside folders beyond this are refused: the walk holds each one open on the way down
// (and recurses once per level), so a tree nested without end would otherwise run it out of
// handles or of stack. No game's tree comes anywhere near it.
constexpr std::size_t kMostDepth = 256;

std::string Shown(const std::string &shownRoot, const std::vector<std::string> &parts)
{
    std::string path = shownRoot;
    if (!path.empty() && !platform::IsPathSplitter(path.back()))
        path += platform::kSeparator;
    return path + JoinParts(parts, platform::kSeparator);
}

// "PATH" followed by `why`, built by appending: GCC 12 warns falsely of overlapping copies when
// a text is put in front of a string.
[[noreturn]] void Refuse(const std::string &path, const char *why)
{
    std::string text(1, '"');
    text += path;
    text += "\" ";
    text += why;
    throw Failure(VfsFailureKind::PackRefused, text);
}

// A file whose path extraction would not give back. Archive names know two separators, so a
// name holding a backslash (an ordinary byte of a Linux name) comes back as folders, perhaps
// onto another file of the tree; no names list can hold a name with a line break.
void RefuseNamesNotGivenBack(const std::string &shownRoot, const std::vector<std::string> &parts)
{
    bool split = false;
    for (const std::string &part : parts) {
        if (part.find_first_of("\r\n") != std::string::npos)
            Refuse(Shown(shownRoot, parts), "holds a line break in its name, which no names list can hold; rename it");
        for (std::size_t i = 0; i < part.size(); ++i) {
            if (part[i] == '/' || part[i] == '\\')
                split = true;
            else if (platform::IsLeadByte(part[i]))
                ++i;  // its second byte may be a backslash's without being one
        }
    }
    if (split) {
        const std::string landing = Shown(shownRoot, {RelativePath(JoinParts(parts, platform::kSeparator))});
        Refuse(Shown(shownRoot, parts), ("would be extracted to \"" + landing +
                                         "\", since archive names take a backslash for a folder separator; rename it")
                                            .c_str());
    }
}

// Why `name` in `folder`, listed as a file or a folder, cannot be opened now: a link or a
// special file put there since is a change of the tree, anything else the system's to tell.
[[noreturn]] void ThrowOpenFailure(const platform::Folder &folder, const std::string &name, const std::string &shown,
                                   int error)
{
    int ignored = 0;
    switch (folder.inspect(name, ignored).kind) {
    case platform::NodeKind::Link:
        Refuse(shown, "changed while the archive was written: it is a symbolic link now, and pack follows no links");
    case platform::NodeKind::Other:
        Refuse(shown, "changed while the archive was written: it is neither a regular file nor a folder now");
    default: throw Failure::FileOpen(platform::FullPath(shown), platform::ErrorText(error));
    }
}

void Walk(const platform::Folder &folder, std::vector<std::string> &parts, const std::string &shownRoot,
          std::vector<TreeFile> &files)
{
    int error = 0;
    std::optional<std::vector<std::string>> names = folder.names(error);
    if (!names)
        throw Failure::FileOpen(platform::FullPath(Shown(shownRoot, parts)), platform::ErrorText(error));
    std::sort(names->begin(), names->end());
    for (std::string &name : *names) {
        parts.push_back(std::move(name));
        const platform::NodeInfo info = folder.inspect(parts.back(), error);
        if (error != 0)
            throw Failure::FileOpen(platform::FullPath(Shown(shownRoot, parts)), platform::ErrorText(error));
        switch (info.kind) {
        case platform::NodeKind::Missing: break;  // gone since the folder was read
        case platform::NodeKind::File:
            RefuseNamesNotGivenBack(shownRoot, parts);
            files.push_back({parts, info.size, info.identity});
            break;
        case platform::NodeKind::Folder: {
            if (parts.size() > kMostDepth)
                Refuse(Shown(shownRoot, parts), ("lies more than " + std::to_string(kMostDepth) +
                                                 " folders deep; pack goes no deeper").c_str());
            const std::optional<platform::Folder> inner = folder.openFolder(parts.back(), error);
            if (!inner)
                throw Failure::FileOpen(platform::FullPath(Shown(shownRoot, parts)), platform::ErrorText(error));
            Walk(*inner, parts, shownRoot, files);
            break;
        }
        case platform::NodeKind::Link:
            Refuse(Shown(shownRoot, parts), "is a symbolic link; pack follows no links");
        case platform::NodeKind::Other:
            Refuse(Shown(shownRoot, parts), "is not a regular file or folder");
        }
        parts.pop_back();
    }
}

}  // namespace

std::string JoinParts(const std::vector<std::string> &parts, char separator)
{
    std::string path;
    for (const std::string &part : parts) {
        if (!path.empty())
            path += separator;
        path += part;
    }
    return path;
}

std::vector<TreeFile> ListTreeFiles(const platform::Folder &root, const std::string &shownRoot)
{
    std::vector<TreeFile> files;
    std::vector<std::string> parts;
    Walk(root, parts, shownRoot, files);
    return files;
}

TreeReader::TreeReader(platform::Folder root, std::string shownRoot, std::size_t foldersHeld)
    : m_root(std::move(root)), m_shownRoot(std::move(shownRoot)),
      m_folders(std::clamp<std::size_t>(foldersHeld, 1, kFoldersHeld))
{
}

std::string TreeReader::shown(const TreeFile &file) const
{
    return Shown(m_shownRoot, file.parts);
}

const platform::Folder &TreeReader::folderOf(const TreeFile &file)
{
    if (file.parts.size() <= 1)
        return m_root;
    // The folder part as a key, every name ended by a byte no name holds.
    std::string key;
    for (std::size_t i = 0; i + 1 < file.parts.size(); ++i) {
        key += file.parts[i];
        key += '\0';
    }
    if (const platform::Folder *held = m_folders.find(key))
        return *held;
    platform::Folder folder = m_root;
    for (std::size_t i = 0; i + 1 < file.parts.size(); ++i) {
        int error = 0;
        std::optional<platform::Folder> inner = folder.openFolder(file.parts[i], error);
        if (!inner) {
            const std::vector<std::string> above(file.parts.begin(), file.parts.begin() + static_cast<long>(i) + 1);
            ThrowOpenFailure(folder, file.parts[i], Shown(m_shownRoot, above), error);
        }
        folder = std::move(*inner);
    }
    m_folders.keep(key, folder);
    return *m_folders.find(key);
}

platform::File TreeReader::open(const TreeFile &file)
{
    const platform::Folder &folder = folderOf(file);
    int error = 0;
    std::optional<platform::File> opened = folder.openFile(file.parts.back(), error);
    if (!opened)
        ThrowOpenFailure(folder, file.parts.back(), shown(file), error);
    const std::optional<std::uint64_t> size = opened->size();
    const std::optional<platform::FileIdentity> identity = opened->identity();
    if (!size || *size != file.size || (file.identity && identity && *identity != *file.identity))
        Refuse(shown(file), "changed while the archive was written");
    return std::move(*opened);
}

}  // namespace brimvale
