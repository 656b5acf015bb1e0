// vfsunpack: the command-line front end.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

#include "arguments.h"
#include "hashlib/name_hash.h"
#include "json_text.h"
#include "names/hash_index.h"
#include "names/hash_text.h"
#include "names/name_list.h"
#include "names/name_subset.h"
#include "platform/failure.h"
#include "platform/platform.h"
#include "progress.h"
#include "vfs/unpack.h"
#include "resources/version.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool StandardErrorIsTerminal()
{
#if defined(_WIN32)
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

void PrintError(const std::string &text)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s\n", WithClosingStop(text).c_str());
}

// Tables longer than this are not read ahead; the whole names list is loaded for them instead.
constexpr std::size_t kMostHashesReadAhead = std::size_t{1} << 22;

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
            throw std::runtime_error("The archive changed while it was read");
    }
};

// The names list: the one asked for must be there; the default one beside the program may be
// missing, as it may for the window program, and then every entry is unknown. A run looks up
// one name per record, so with the table's hashes read first only their lines are kept, which
// saves holding and indexing a list of a million names for an archive that uses a few.
KnownNames LoadNames(const Arguments &args)
{
    const std::optional<std::vector<std::uint32_t>> hashes = ArchiveNameHashes(args.archive, kMostHashesReadAhead);
    KnownNames names;
    const auto load = [&](const std::string &path) {
        if (hashes) {
            NameSubset subset = LoadNameSubset(path, *hashes);
            names.list = std::move(subset.list);
            names.index = std::move(subset.index);
            names.keptFor = std::move(subset.wanted);
        } else {
            names.list = NameList::LoadFromFile(path);
            names.index = BuildHashIndex(names.list);
        }
    };
    if (args.names) {
        load(*args.names);
    } else {
        try {
            load(platform::ExecutableFolder() + "Projects/FileNames.list");
        } catch (const Failure &failure) {
            PrintError("warning: " + std::string(failure.what()));
        }
    }
    return names;
}

class ListPrinter : public UnpackEvents {
public:
    ListPrinter(const KnownNames &names, bool json) : m_names(names), m_json(json) {}

    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        m_names.checkKept(entry);
        if (m_json) {
            std::printf("%s\n  {\"name\": %s, \"hash\": %lu, \"offset\": %lu, \"size\": %lu}", m_first ? "[" : ",",
                        JsonString(name).c_str(), static_cast<unsigned long>(entry.NameHash),
                        static_cast<unsigned long>(entry.Offset), static_cast<unsigned long>(entry.Size));
            m_first = false;
        } else {
            std::printf("%s\t%s\t%lu\n", name.c_str(), HashText(entry.Offset).c_str(),
                        static_cast<unsigned long>(entry.Size));
        }
    }

    void finishing() override
    {
        if (m_json)
            std::printf(m_first ? "[]\n" : "\n]\n");
    }

private:
    const KnownNames &m_names;
    bool m_json;
    bool m_first = true;
};

class ExtractWatcher : public UnpackEvents {
public:
    ExtractWatcher(const KnownNames &names, ProgressLine &progress) : m_names(names), m_progress(progress) {}

    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        m_number = number;
        m_count = count;
    }

    void entryNamed(const VfsEntry &entry, const std::string &) override { m_names.checkKept(entry); }

    void entryDone(const VfsEntry &entry) override
    {
        ++m_entries;
        m_bytes += entry.Size;
        m_progress.update(m_number, m_count, m_bytes);
    }

    std::uint64_t entries() const { return m_entries; }
    std::uint64_t bytes() const { return m_bytes; }

private:
    const KnownNames &m_names;
    ProgressLine &m_progress;
    std::int32_t m_number = 0;
    std::int32_t m_count = 0;
    std::uint64_t m_entries = 0;
    std::uint64_t m_bytes = 0;
};

int RunHash(const Arguments &args)
{
    for (const std::string &text : args.texts)
        std::printf("%s\n", HashText(HashName(text)).c_str());
    return 0;
}

int RunList(const Arguments &args)
{
    const KnownNames names = LoadNames(args);
    ListPrinter printer(names, args.json);
    UnpackOptions options;
    options.extract = false;
    if (UnpackArchive(args.archive, names.list, names.index, options, printer) == UnpackResult::InvalidArchive) {
        PrintError(kInvalidArchiveText);
        return kExitFailure;
    }
    return 0;
}

int RunExtract(const Arguments &args)
{
    const KnownNames names = LoadNames(args);
    ProgressLine progress(stderr, !args.quiet && StandardErrorIsTerminal());
    ExtractWatcher watcher(names, progress);
    UnpackOptions options;
    options.outputRoot = args.out.value_or(std::string());
    options.overlapWrites = true;
    UnpackResult result;
    try {
        result = UnpackArchive(args.archive, names.list, names.index, options, watcher);
    } catch (...) {
        progress.clear();
        throw;
    }
    progress.clear();
    if (result == UnpackResult::InvalidArchive) {
        PrintError(kInvalidArchiveText);
        return kExitFailure;
    }
    std::printf("%s %llu entries, %llu bytes, in %s\n", kUnpackedText,
                static_cast<unsigned long long>(watcher.entries()),
                static_cast<unsigned long long>(watcher.bytes()), RunOutputRoot(args.archive, options).c_str());
    return 0;
}

int Run(const std::vector<std::string> &words)
{
    Arguments args;
    try {
        args = ParseArguments(words);
    } catch (const UsageError &error) {
        std::fprintf(stderr, "vfsunpack: %s\n%s", error.what(), kUsage);
        return kExitUsage;
    }
    try {
        switch (args.command) {
        case Command::Help: std::fputs(kUsage, stdout); return 0;
        case Command::Version: std::printf("vfsunpack %s\n", kVersionText); return 0;
        case Command::Hash: return RunHash(args);
        case Command::List: return RunList(args);
        case Command::Extract: return RunExtract(args);
        }
    } catch (const std::bad_alloc &) {
        PrintError("Out of memory");
    } catch (const std::exception &error) {
        PrintError(error.what());
    }
    return kExitFailure;
}

}  // namespace

}  // namespace brimvale::cli

int main(int argc, char **argv)
{
    std::vector<std::string> words(argv + 1, argv + argc);
    const int status = brimvale::cli::Run(words);
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "vfsunpack: cannot write the output\n");
        return 1;
    }
    return status;
}
