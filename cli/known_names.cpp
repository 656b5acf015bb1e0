#include "known_names.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "line_reader.h"
#include "messages.h"
#include "name_subset.h"
#include "failure.h"
#include "platform.h"
#include "units.h"

namespace brimvale::cli {

namespace {

// Passes a run's events on, after checking each named entry against the names read ahead.
class KeptNamesCheck : public UnpackEvents {
public:
    KeptNamesCheck(const KnownNames &names, UnpackEvents &next) : m_names(names), m_next(next) {}

    void entryStarting(std::int32_t number, std::int32_t count) override { m_next.entryStarting(number, count); }
    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        m_names.checkKept(entry);
        m_next.entryNamed(entry, name);
    }
    void entryDone(const VfsEntry &entry) override { m_next.entryDone(entry); }
    void finishing() override { m_next.finishing(); }

private:
    const KnownNames &m_names;
    UnpackEvents &m_next;
};

}  // namespace

std::string DefaultNamesPath()
{
    return ProgramNamesListPath(platform::ExecutableFolder());
}

std::string UserNamesPath()
{
    const std::string folder = platform::UserDataFolder();
    return folder.empty() ? folder : folder + "brimvale-vfs-unpacker/names.list";
}

std::vector<std::string> UserNamesPaths()
{
    std::vector<std::string> paths;
    if (const char *variable = std::getenv(kNamesVariable); variable != nullptr && variable[0] != '\0') {
        std::string_view rest(variable);
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.find(platform::PathListSeparator()), rest.size());
            if (end > 0)
                paths.emplace_back(rest.substr(0, end));
            rest.remove_prefix(std::min(end + 1, rest.size()));
        }
        return paths;
    }
    const std::string own = UserNamesPath();
    if (!own.empty() && std::filesystem::is_regular_file(own))
        paths.push_back(own);
    return paths;
}

std::string KnownNames::sharesText() const
{
    if (shares.size() < 2)
        return std::string();
    std::string text = "; names: ";
    for (std::size_t i = 0; i < shares.size(); ++i) {
        text += i == 0 ? Counted(shares[i].names, "name", "names") : std::to_string(shares[i].names);
        text += " from " + (shares[i].list == kStandardInputName ? std::string("standard input")
                                                                 : "\"" + shares[i].list + "\"");
        text += i + 1 < shares.size() ? ", " : "";
    }
    return text;
}

void KnownNames::checkKept(const VfsEntry &entry) const
{
    if (keptFor && !std::binary_search(keptFor->begin(), keptFor->end(), entry.NameHash))
        throw std::runtime_error(kArchiveChangedText);
}

namespace {

using Warn = std::function<void(const std::string &)>;

// Is handed each list: its file, its path, and the way a warning names it.
using LoadList = std::function<void(platform::File &, const std::string &, const std::string &)>;

// Runs `read` on the list at `path`; one that cannot be read is named, with the system's reason.
template <class Read>
void ReadNamed(platform::File &file, const std::string &path, const Read &read)
{
    try {
        read();
    } catch (const Failure &failure) {
        if (failure.kind() != FailureKind::StreamRead)
            throw;
        throw Failure::StreamRead(platform::ErrorTextOf(file)).about("Reading the names list \"" + path + "\"");
    }
}

// The lists read when no --names is given: the program's, which may be missing (told only when
// no list at all is read), then the user's own, each of which must be there once named.
void ForEachDefaultNamesFile(const Warn &warn, const LoadList &load)
{
    const std::vector<std::string> own = UserNamesPaths();
    std::optional<platform::File> file;
    try {
        file = platform::File::OpenForReading(DefaultNamesPath());
    } catch (const Failure &failure) {
        if (own.empty())
            warn(failure.what());
    }
    if (file)
        load(*file, DefaultNamesPath(), own.empty() ? std::string("the names list") : "the names list " + DefaultNamesPath());
    for (const std::string &path : own) {
        platform::File list = platform::File::OpenForReading(path);
        load(list, path, "the names list " + path);
    }
}

// Opens each list asked for, in order, and hands it to `load` with the way a warning names it;
// with none asked for, the default lists.
void ForEachNamesFile(const std::vector<std::string> &namesPaths, const Warn &warn, const LoadList &load)
{
    if (namesPaths.empty()) {
        ForEachDefaultNamesFile(warn, load);
        return;
    }
    for (const std::string &path : namesPaths) {
        platform::File file = path == kStandardInputName ? platform::File::StandardInput()
                                                         : platform::File::OpenForReading(path);
        load(file, path, namesPaths.size() == 1 ? std::string("the names list") : "the names list " + path);
    }
}

// Tells of the lines of `list` left out for their length, and of a NUL that ended it.
void WarnOfListEnds(const Warn &warn, const std::string &list, const LinesRead &read)
{
    if (read.longLines > 0)
        warn(LongLinesText(list, read));
    if (read.nulLine) {
        warn(list + " ends at a NUL byte on line " + std::to_string(*read.nulLine) +
             "; the lines after it are ignored");
    }
}

// The lists' lines for `hashes`: each list is searched only for the hashes the lists before it
// left unnamed, so that an earlier list wins.
KnownNames LoadNamesFor(const std::vector<std::uint32_t> &hashes, const std::vector<std::string> &namesPaths,
                        const Warn &warn)
{
    std::vector<std::uint32_t> wanted = hashes;
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    KnownNames names;
    names.keptFor = wanted;
    std::string kept;
    ForEachNamesFile(namesPaths, warn, [&](platform::File &file, const std::string &path, const std::string &list) {
        NameSubset subset;
        ReadNamed(file, path, [&] { subset = LoadNameSubset(file, wanted, kLongestListLine); });
        WarnOfListEnds(warn, list, LinesRead{subset.nulLine, true, subset.longLines, subset.firstLongLine});
        for (std::size_t i = 0; i < subset.list.count(); ++i) {
            kept += subset.list[i];
            kept += '\n';
        }
        const std::size_t before = wanted.size();
        std::erase_if(wanted, [&](std::uint32_t hash) { return subset.index.find(hash).has_value(); });
        names.shares.push_back({path, before - wanted.size()});
    });
    names.list = NameList::FromText(kept);
    names.index = BuildHashIndex(names.list);
    return names;
}

// The whole lists, one after the other, and the lines of each.
NameList LoadWholeLists(const std::vector<std::string> &namesPaths, const Warn &warn, std::vector<ListShare> &shares)
{
    std::vector<NameList> lists;
    ForEachNamesFile(namesPaths, warn, [&](platform::File &file, const std::string &path, const std::string &list) {
        ReadNamed(file, path, [&] { lists.push_back(NameList::Load(file, kLongestListLine)); });
        const NameList &loaded = lists.back();
        shares.push_back({path, loaded.count()});
        const std::size_t longLines = loaded.longLines();
        WarnOfListEnds(warn, list,
                       LinesRead{loaded.nulLine(), true, longLines,
                                 longLines > 0 ? std::optional<std::size_t>(loaded.firstLongLine()) : std::nullopt});
    });
    if (lists.size() == 1)
        return std::move(lists.front());
    // Lines hold no line end, so joined by LFs they split into the same lines again.
    std::string joined;
    for (NameList &list : lists) {
        for (std::size_t i = 0; i < list.count(); ++i) {
            joined += list[i];
            joined += '\n';
        }
        list = NameList();
    }
    return NameList::FromText(joined);
}

}  // namespace

KnownNames LoadKnownNames(OpenedArchive &archive, const std::vector<std::string> &namesPaths, const Warn &warn)
{
    return LoadKnownNames(ReadNameHashes(archive, kMostHashesReadAhead), namesPaths, warn);
}

KnownNames LoadKnownNames(const std::optional<std::vector<std::uint32_t>> &hashes,
                          const std::vector<std::string> &namesPaths, const Warn &warn)
{
    if (hashes)
        return LoadNamesFor(*hashes, namesPaths, warn);
    KnownNames names;
    names.list = LoadWholeLists(namesPaths, warn, names.shares);
    names.index = BuildHashIndex(names.list);
    return names;
}

LineFeed NamesFeed(const std::vector<std::string> &namesPaths, const Warn &warn)
{
    // Each list is opened now, so that one that cannot be is told before anything else is done.
    struct Opened {
        platform::File file;
        std::string path;
        std::string list;
    };
    auto lists = std::make_shared<std::vector<Opened>>();
    ForEachNamesFile(namesPaths, warn, [&](platform::File &file, const std::string &path, const std::string &list) {
        lists->push_back({std::move(file), path, list});
    });
    return [lists, warn](const std::function<bool(const char *)> &onLine) {
        bool more = true;
        const auto counted = [&](const char *line) { return more = onLine(line); };
        for (Opened &opened : *lists) {
            LinesRead read;
            ReadNamed(opened.file, opened.path, [&] { read = ReadLines(opened.file, counted, {}, kLongestListLine); });
            WarnOfListEnds(warn, opened.list, read);
            if (!more)
                return;
        }
    };
}

void UnpackWithKnownNames(OpenedArchive &archive, const KnownNames &names, const UnpackOptions &options,
                                 UnpackEvents &events)
{
    KeptNamesCheck checked(names, events);
    UnpackOpenedArchive(archive, names.list, names.index, options, checked);
}

}  // namespace brimvale::cli
