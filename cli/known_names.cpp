#include "known_names.h"

#include <algorithm>
#include <stdexcept>

#include "name_subset.h"
#include "failure.h"
#include "platform.h"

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
    return platform::ExecutableFolder() + "Projects/FileNames.list";
}

void KnownNames::checkKept(const VfsEntry &entry) const
{
    if (keptFor && !std::binary_search(keptFor->begin(), keptFor->end(), entry.NameHash))
        throw std::runtime_error(kArchiveChangedText);
}

namespace {

KnownNames LoadNamesFor(const std::optional<std::vector<std::uint32_t>> &hashes,
                        const std::optional<std::string> &namesPath, const std::function<void(const std::string &)> &warn,
                        bool indexed = true)
{
    KnownNames names;
    std::optional<std::size_t> nulLine;
    const auto load = [&](platform::File &file) {
        if (hashes) {
            NameSubset subset = LoadNameSubset(file, *hashes);
            names.list = std::move(subset.list);
            names.index = std::move(subset.index);
            names.keptFor = std::move(subset.wanted);
            nulLine = subset.nulLine;
        } else {
            names.list = NameList::Load(file);
            if (indexed)
                names.index = BuildHashIndex(names.list);
            nulLine = names.list.nulLine();
        }
    };
    if (namesPath == kStandardInputName) {
        platform::File file = platform::File::StandardInput();
        load(file);
    } else if (namesPath) {
        platform::File file = platform::File::OpenForReading(*namesPath);
        load(file);
    } else {
        std::optional<platform::File> file;
        try {
            file = platform::File::OpenForReading(DefaultNamesPath());
        } catch (const Failure &failure) {
            warn(failure.what());
        }
        if (file)
            load(*file);
    }
    if (nulLine) {
        warn("the names list ends at a NUL byte on line " + std::to_string(*nulLine) +
             "; the lines after it are ignored");
    }
    return names;
}

}  // namespace

KnownNames LoadKnownNames(OpenedArchive &archive, const std::optional<std::string> &namesPath,
                          const std::function<void(const std::string &)> &warn)
{
    return LoadNamesFor(ReadNameHashes(archive, kMostHashesReadAhead), namesPath, warn);
}

KnownNames LoadKnownNames(const std::vector<std::uint32_t> &hashes, const std::optional<std::string> &namesPath,
                          const std::function<void(const std::string &)> &warn)
{
    return LoadNamesFor(hashes, namesPath, warn);
}

NameList LoadWholeNameList(const std::optional<std::string> &namesPath,
                           const std::function<void(const std::string &)> &warn)
{
    return std::move(LoadNamesFor(std::nullopt, namesPath, warn, false).list);
}

void UnpackWithKnownNames(OpenedArchive &archive, const KnownNames &names, const UnpackOptions &options,
                                 UnpackEvents &events)
{
    KeptNamesCheck checked(names, events);
    UnpackOpenedArchive(archive, names.list, names.index, options, checked);
}

}  // namespace brimvale::cli
