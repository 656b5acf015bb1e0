// The names one run of vfsunpack looks up, loaded for the archive it runs over.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "names/hash_index.h"
#include "names/name_list.h"
#include "names/name_subset.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "vfs/unpack.h"

namespace brimvale::cli {

// Tables longer than this are not read ahead; the whole names list is loaded for them instead.
inline constexpr std::size_t kMostHashesReadAhead = std::size_t{1} << 22;

// The names list a run reads when none is named: the window program's, beside the program.
inline std::string DefaultNamesPath()
{
    return platform::ExecutableFolder() + "Projects/FileNames.list";
}

// What --names takes for standard input.
inline constexpr const char *kStandardInputName = "-";

inline constexpr const char *kArchiveChangedText = "The archive changed while it was read";

struct KnownNames {
    NameList list;
    HashIndex index;
    // When only the archive's own names were kept: the hashes they were kept for, sorted.
    std::optional<std::vector<std::uint32_t>> keptFor;

    // A record whose hash was not among those read ahead means the archive changed in between;
    // its name could be wrong, so the run stops before it.
    void checkKept(const VfsEntry &entry) const
    {
        if (keptFor && !std::binary_search(keptFor->begin(), keptFor->end(), entry.NameHash))
            throw std::runtime_error(kArchiveChangedText);
    }
};

// The names for a run over `archive`, which must be open and accepted: the table's hashes are
// read ahead from it (its position stays), then the list at `namesPath` ("-" for standard input,
// nothing for DefaultNamesPath()). A run looks up one name per record, so only their lines are
// kept, which saves holding and indexing a list of a million names for an archive that uses a
// few; a table too long to read ahead gets the whole list.
//
// The list asked for must be there (Failure "Cannot open file" otherwise); the default one may be
// missing, as it may for the window program, and then `warn` is told why and every entry is
// unknown. `warn` is also told, once, when a NUL byte ends the list early. Throws Failure "Stream
// read error" when the list cannot be read.
inline KnownNames LoadKnownNames(OpenedArchive &archive, const std::optional<std::string> &namesPath,
                                 const std::function<void(const std::string &)> &warn)
{
    std::optional<std::vector<std::uint32_t>> hashes = ReadNameHashes(archive, kMostHashesReadAhead);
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

namespace detail {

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

}  // namespace detail

// UnpackOpenedArchive with `names`; an entry whose hash was not read ahead ends the run before
// it is written, with the failure kArchiveChangedText.
inline void UnpackWithKnownNames(OpenedArchive &archive, const KnownNames &names, const UnpackOptions &options,
                                 UnpackEvents &events)
{
    detail::KeptNamesCheck checked(names, events);
    UnpackOpenedArchive(archive, names.list, names.index, options, checked);
}

}  // namespace brimvale::cli
