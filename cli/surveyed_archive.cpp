/*
 * Turns the archive paths of a run into one Survey that the searches read from. SurveyArchives
 * drives it: OpenArchives opens all the paths through OpenArchiveFile, then each table is read,
 * and the names are loaded last because their loading can depend on the hashes in those tables.
 * The Survey methods then answer from the tables and names held in memory, without reading an
 * archive again.
 */
#include "surveyed_archive.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "messages.h"
#include "hash_index.h"
#include "platform.h"

namespace brimvale::cli {

std::vector<std::uint32_t> Survey::hashes() const
{
    std::vector<std::uint32_t> hashes;
    for (const SurveyedArchive &surveyed : archives) {
        for (const VfsEntry &entry : surveyed.table)
            hashes.push_back(entry.NameHash);
    }
    return hashes;
}

std::string Survey::nameOf(const VfsEntry &entry) const
{
    return FindNameByHash(names.list, names.index, entry.NameHash);
}

std::vector<std::size_t> Survey::archivesWith(std::uint32_t hash) const
{
    std::vector<std::size_t> holding;
    for (std::size_t i = 0; i < archives.size(); ++i) {
        const std::vector<VfsEntry> &table = archives[i].table;
        // Stops at the first match, so an archive with the hash twice is listed once: a hash in
        // the first and third archives gives {0, 2}.
        if (std::any_of(table.begin(), table.end(), [hash](const VfsEntry &entry) { return entry.NameHash == hash; }))
            holding.push_back(i);
    }
    return holding;
}

std::optional<OpenedArchive> OpenArchiveFile(const std::string &path)
{
    try {
        return OpenArchive(path);
    } catch (const Failure &failure) {
        // Only looked at once the open failed: it chooses the words, nothing else.
        std::error_code error;
        // The error_code overload does not throw, so a failed status call cannot replace the
        // failure being handled.
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        const bool stream = std::filesystem::is_fifo(status) || std::filesystem::is_socket(status) ||
                            (path == "-" && status.type() == std::filesystem::file_type::not_found);
        if (failure.kind() == FailureKind::FileOpen && stream)
            throw failure.about("An archive is read at offsets, so it must be a file, not a pipe or standard "
                                "input; save the stream to a file and name that");
        throw;
    }
}

std::optional<std::vector<OpenedArchive>> OpenArchives(const std::vector<std::string> &paths)
{
    std::vector<OpenedArchive> opened;
    for (const std::string &path : paths) {
        // An empty result is a refused archive and is told below; a Failure thrown passes through
        // to the caller.
        std::optional<OpenedArchive> archive = OpenArchiveFile(path);
        if (!archive) {
            PrintError(paths.size() == 1 ? std::string(kInvalidArchiveText)
                                         : std::string(kInvalidArchiveText) + " \"" + path + "\"");
            return std::nullopt;
        }
        opened.push_back(std::move(*archive));
    }
    return opened;
}

std::optional<Survey> SurveyArchives(const Arguments &args, ListsNeeded lists)
{
    std::optional<std::vector<OpenedArchive>> opened = OpenArchives(args.archives);
    if (!opened)
        return std::nullopt;
    Survey survey;
    for (std::size_t i = 0; i < opened->size(); ++i) {
        // Read before the next statement moves the archive away; index i pairs each opened archive
        // with its path in args.archives.
        std::vector<VfsEntry> table = ReadVfsTable((*opened)[i]);
        survey.archives.push_back(SurveyedArchive{args.archives[i], std::move((*opened)[i]), std::move(table)});
    }
    // Stays without a value for ListsNeeded::Whole, which differs from an empty vector, the result
    // when the tables have no entries.
    std::optional<std::vector<std::uint32_t>> hashes;
    if (lists == ListsNeeded::ForTables)
        hashes = survey.hashes();
    survey.names = LoadKnownNames(hashes, args.names, PrintWarning);
    return survey;
}

int StopStatus()
{
    return platform::StopSignal();
}

}  // namespace brimvale::cli
