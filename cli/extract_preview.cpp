/*
 * Foretells, entry by entry, what extracting would do with the output folder. entryNamed asks
 * refusal for a reason first; an entry without one is told as a write or a replacement, judged by
 * what is on disk and by the paths seen earlier in the same run. Each entry raises exactly one of
 * the three counters.
 */
#include "extract_preview.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "paths.h"
#include "platform.h"
#include "terminal_text.h"

namespace brimvale::cli {

namespace fs = std::filesystem;

ExtractPreview::ExtractPreview(std::string archivePath, std::string root)
    : m_archivePath(std::move(archivePath)), m_root(std::move(root))
{
}

// The same refusals, in the same order, as the output steps make before they touch anything.
std::string ExtractPreview::refusal(const std::string &name, std::string &relative) const
{
    // Set before any refusal can return, so that the caller has a path to show with the reason.
    relative = RelativePath(name);
    if (NeedsFolding(relative)) {
        const std::optional<std::string> folded = FoldRelativePath(relative);
        if (!folded)
            return "it lies outside the output folder";
        relative = *folded;
    }
    // Every component is tested, so a reserved name used for a folder refuses the entry too.
    for (const std::string &part : PathComponents(relative)) {
        if (platform::IsReservedName(part))
            return "it is not a valid file name on this system";
    }
    // Joined with nothing between, so any separator needed must already be in one of the two.
    const std::string path = m_root + relative;
    if (platform::PathTooLong(path))
        return "the path is longer than the system allows";
    std::error_code error;
    // Looks at a link itself, not its target: a link to a folder is not refused as a folder.
    const fs::file_status status = fs::symlink_status(path, error);
    if (fs::is_directory(status))
        return "a folder has the name";
    if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
        return "a FIFO, a device or a socket has the name, and only a regular file is replaced";
    if (fs::is_regular_file(status)) {
        // Compares the files, not the spellings, so another path or a hard link to the archive is
        // caught as well.
        if (fs::equivalent(path, m_archivePath, error))
            return "it would overwrite the archive";
        // As the run counts it: a file that no one may write.
        const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        if ((status.permissions() & writable) == fs::perms::none)
            return "the file there is read-only";
    }
    return std::string();
}

void ExtractPreview::entryNamed(const VfsEntry &entry, const std::string &name)
{
    std::string relative;
    const std::string why = refusal(name, relative);
    const std::string shown = TerminalText(relative.empty() ? name : relative);
    if (!why.empty()) {
        ++m_refused;
        std::printf("refuse %s: %s\n", shown.c_str(), why.c_str());
        return;
    }
    std::error_code error;
    // A file there already, or one an earlier entry of this run would write.
    const bool earlier = !m_seen.insert(platform::NameKey(m_root + relative)).second;
    // The path was put in m_seen before this test, whatever is on disk. Two entries with one new
    // path are thus told as "write", then "replace", and both sizes are added to m_bytes.
    const bool taken = earlier || fs::exists(fs::symlink_status(m_root + relative, error));
    ++(taken ? m_replaced : m_written);
    m_bytes += entry.Size;
    std::printf("%s %s\n", taken ? "replace" : "write", shown.c_str());
}

}  // namespace brimvale::cli
