#include "pack_plan.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "failure.h"
#include "hash_index.h"
#include "hash_text.h"
#include "last_part_filter.h"
#include "name_hash.h"
#include "paths.h"
#include "platform.h"
#include "unknown_name.h"
#include "vfs_failure.h"
#include "vfs_writer.h"

namespace brimvale {

namespace {

// The tree's files by the relative path that extraction gives each, as the file system compares
// names (on Windows "Textures\a.dds" is where "textures\A.DDS" was written).
using FileIndex = std::unordered_map<std::string, std::size_t>;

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
std::optional<std::size_t> ExtractedFile(const std::string &name, std::uint32_t hash, const FileIndex &fileAt)
{
    for (const std::string &candidate : {name, UnknownName(hash)}) {
        const std::optional<std::string> path = ExtractedPath(candidate);
        if (const auto found = path ? fileAt.find(platform::NameKey(*path)) : fileAt.end(); found != fileAt.end())
            return found->second;
    }
    return std::nullopt;
}

// The file that extraction writes a line to, if the tree holds it; `path` is room to work in.
std::optional<std::size_t> FileOfLine(const char *line, std::string &path, const FileIndex &fileAt)
{
    path.assign(line);
    std::optional<std::string> folded;
    const bool folds = NeedsFolding(RelativePathInPlace(path));
    if (folds)
        folded = FoldRelativePath(path);
    const auto found = !folds || folded ? fileAt.find(platform::NameKey(folds ? *folded : path)) : fileAt.end();
    if (found == fileAt.end())
        return std::nullopt;
    return found->second;
}

// ListedNames before the list is read: the old archive's hashes, with no line for any yet.
ListedNames UnreadNames(const std::vector<VfsEntry> &table, std::size_t fileCount)
{
    ListedNames listed;
    for (const VfsEntry &record : table)
        listed.hashes.push_back(record.NameHash);
    std::sort(listed.hashes.begin(), listed.hashes.end());
    listed.hashes.erase(std::unique(listed.hashes.begin(), listed.hashes.end()), listed.hashes.end());
    listed.place = HashIndex::OfHashes(listed.hashes.data(), listed.hashes.size());
    listed.nameOf.assign(listed.hashes.size(), std::nullopt);
    listed.hashOf.assign(fileCount, std::nullopt);
    return listed;
}

// ListedNames from one pass over the list, held no longer than each line is looked at, that
// ends as soon as nothing more can change: once every hash of `table` has its line and every
// file that no entry claims has its own.
ListedNames ReadListedNames(const LineFeed &names, const std::vector<VfsEntry> &table,
                            const std::vector<TreeFile> &files, const FileIndex &fileAt)
{
    ListedNames listed = UnreadNames(table, files.size());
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
            const std::optional<std::size_t> file = FileOfLine(line, path, fileAt);
            if (file && wanted[*file] && !listed.hashOf[*file]) {
                listed.hashOf[*file] = hash;
                --unmatched;
            }
        }
        return open > 0 || unmatched > 0;
    });
    return listed;
}

// The plan, made in the order a run tells it: the old entries, the other files, the layout.
class Planner {
public:
    Planner(const std::vector<VfsEntry> &oldTable, const std::vector<TreeFile> &files, const PackOptions &options,
            PackEvents &events)
        : m_oldTable(oldTable), m_files(files), m_options(options), m_events(events), m_claimed(files.size(), false)
    {
    }

    void planOldEntries(const ListedNames &listed, const FileIndex &fileAt);
    void planOtherFiles(const ListedNames &listed);
    void layOut(const std::string &shownDir);
    PackPlan take() { return std::move(m_plan); }

private:
    std::string shown(std::size_t file) const { return JoinParts(m_files[file].parts, '/'); }

    const std::vector<VfsEntry> &m_oldTable;
    const std::vector<TreeFile> &m_files;
    const PackOptions &m_options;
    PackEvents &m_events;
    std::vector<bool> m_claimed;                                // files that an old entry takes
    std::unordered_map<std::uint32_t, std::string> m_holderOf;  // hash -> what has it, for collisions
    PackPlan m_plan;
};

void Planner::planOldEntries(const ListedNames &listed, const FileIndex &fileAt)
{
    std::vector<std::optional<std::size_t>> oldFile(m_oldTable.size());
    m_plan.oldNames.resize(m_oldTable.size());
    std::unordered_map<std::size_t, std::size_t> lastFor;  // file -> the last old entry extracted to it
    for (std::size_t i = 0; i < m_oldTable.size(); ++i) {
        const std::uint32_t hash = m_oldTable[i].NameHash;
        m_plan.oldNames[i] = OldName(listed, hash);
        oldFile[i] = ExtractedFile(m_plan.oldNames[i], hash, fileAt);
        if (oldFile[i])
            lastFor[*oldFile[i]] = i;
    }
    for (std::size_t i = 0; i < m_oldTable.size(); ++i) {
        const VfsEntry &record = m_oldTable[i];
        const std::optional<std::size_t> file = oldFile[i];
        if (file && lastFor[*file] != i) {
            // Extraction wrote this entry's file and then a later entry's over it: its own bytes
            // never reached the tree, so the old ones are all there is to keep.
            m_holderOf.emplace(record.NameHash, shown(*file));
            m_plan.sources.push_back({record.NameHash, std::nullopt, record, i});
            continue;
        }
        if (!file) {
            ++m_plan.result.missing;
            m_events.missing(m_plan.oldNames[i], m_options.keepMissing);
            if (!m_options.keepMissing)
                continue;
            m_holderOf.emplace(record.NameHash, m_plan.oldNames[i]);
        } else {
            m_claimed[*file] = true;
            m_holderOf.emplace(record.NameHash, shown(*file));
        }
        m_plan.sources.push_back({record.NameHash, file, record, i});
    }
}

void Planner::planOtherFiles(const ListedNames &listed)
{
    for (std::size_t i = 0; i < m_files.size(); ++i) {
        if (m_claimed[i])
            continue;
        std::uint32_t hash;
        if (const std::optional<std::uint32_t> unknown = UnknownHash(m_files[i].parts)) {
            hash = *unknown;
        } else if (listed.hashOf[i]) {
            hash = *listed.hashOf[i];
        } else {
            const std::string text = JoinParts(m_files[i].parts, m_options.separator);
            hash = HashName(text);
            m_events.notInNames(text);
        }
        if (const auto [held, added] = m_holderOf.emplace(hash, shown(i)); !added)
            throw Failure(VfsFailureKind::PackRefused, Quoted(held->second) + " and " + Quoted(shown(i)) +
                                                        " would both have the hash " + HashText(hash) +
                                                        "; rename one of them");
        m_plan.sources.push_back({hash, i, VfsEntry{}});
        ++m_plan.result.added;
    }
}

void Planner::layOut(const std::string &shownDir)
{
    std::vector<PlannedEntry> planned;
    planned.reserve(m_plan.sources.size());
    for (const PackSource &source : m_plan.sources)
        planned.push_back({source.hash, source.file ? m_files[*source.file].size : source.old.Size});
    std::optional<std::vector<VfsEntry>> records = LayOutVfs(planned);
    if (!records)
        throw Failure(VfsFailureKind::PackRefused,
                      "The files of " + Quoted(shownDir) + " do not fit in an archive: " +
                          std::to_string(PackedVfsSize(planned)) + " bytes in " + std::to_string(planned.size()) +
                          " entries, where offsets and sizes stop at 4294967295 bytes (4 GiB - 1)");
    m_plan.records = std::move(*records);
    for (const PlannedEntry &entry : planned)
        m_plan.result.bytes += entry.size;
    m_plan.result.entries = m_plan.sources.size();
}

}  // namespace

PackPlan PlanPack(const std::vector<VfsEntry> &oldTable, const std::vector<TreeFile> &files, const LineFeed &names,
                  const PackOptions &options, const std::string &shownDir, PackEvents &events)
{
    FileIndex fileAt;
    fileAt.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        fileAt.emplace(platform::NameKey(JoinParts(files[i].parts, platform::kSeparator)), i);
    const ListedNames listed = ReadListedNames(names, oldTable, files, fileAt);

    Planner planner(oldTable, files, options, events);
    planner.planOldEntries(listed, fileAt);
    planner.planOtherFiles(listed);
    planner.layOut(shownDir);
    return planner.take();
}

std::string PlannedPath(const PackPlan &plan, const std::vector<TreeFile> &files, std::size_t index)
{
    const PackSource &source = plan.sources[index];
    return source.file ? JoinParts(files[*source.file].parts, '/') : plan.oldNames[source.oldIndex];
}

}  // namespace brimvale
