#include "surveyed_archive.h"

#include "messages.h"
#include "hash_index.h"
#include "platform.h"

namespace brimvale::cli {

std::vector<std::uint32_t> SurveyedArchive::hashes() const
{
    std::vector<std::uint32_t> hashes;
    hashes.reserve(table.size());
    for (const VfsEntry &entry : table)
        hashes.push_back(entry.NameHash);
    return hashes;
}

std::string SurveyedArchive::nameOf(const VfsEntry &entry) const
{
    return FindNameByHash(names.list, names.index, entry.NameHash);
}

std::optional<SurveyedArchive> SurveyArchive(const Arguments &args)
{
    std::optional<OpenedArchive> archive = OpenArchive(args.archive);
    if (!archive) {
        PrintError(kInvalidArchiveText);
        return std::nullopt;
    }
    std::vector<VfsEntry> table = ReadVfsTable(*archive);
    std::vector<std::uint32_t> hashes;
    hashes.reserve(table.size());
    for (const VfsEntry &entry : table)
        hashes.push_back(entry.NameHash);
    KnownNames names = LoadKnownNames(hashes, args.names, PrintWarning);
    return SurveyedArchive{std::move(*archive), std::move(table), std::move(names)};
}

int StopStatus()
{
    return platform::StopSignal();
}

}  // namespace brimvale::cli
