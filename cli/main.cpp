// vfsunpack: the command-line front end.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "name_hash.h"
#include "json_text.h"
#include "known_names.h"
#include "messages.h"
#include "name_glob.h"
#include "hash_text.h"
#include "failure.h"
#include "platform.h"
#include "progress.h"
#include "surveyed_archive.h"
#include "version.h"
#include "terminal_text.h"
#include "unpack.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Prints the entries of one archive after another: one listing, or one JSON array for all. With
// several archives each entry says which one it is in.
class ListPrinter : public UnpackEvents {
public:
    explicit ListPrinter(bool json) : m_json(json) {}

    // The entries that follow are `archive`'s; nothing when only one archive is listed.
    void startArchive(std::optional<std::string> archive) { m_archive = std::move(archive); }

    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        if (m_json) {
            const std::string archive = m_archive ? "\"archive\": " + JsonString(*m_archive) + ", " : std::string();
            std::printf("%s\n  {%s\"name\": %s, \"hash\": %lu, \"offset\": %lu, \"size\": %lu}", m_first ? "[" : ",",
                        archive.c_str(), JsonString(name).c_str(), static_cast<unsigned long>(entry.NameHash),
                        static_cast<unsigned long>(entry.Offset), static_cast<unsigned long>(entry.Size));
            m_first = false;
        } else {
            if (m_archive)
                std::printf("%s\t", TerminalText(*m_archive).c_str());
            std::printf("%s\t%s\t%lu\n", TerminalText(name).c_str(), HashText(entry.Offset).c_str(),
                        static_cast<unsigned long>(entry.Size));
        }
    }

    // After the last archive.
    void close()
    {
        if (m_json)
            std::printf(m_first ? "[]\n" : "\n]\n");
    }

private:
    bool m_json;
    bool m_first = true;
    std::optional<std::string> m_archive;
};

class ExtractWatcher : public UnpackEvents {
public:
    explicit ExtractWatcher(ProgressLine &progress) : m_progress(progress) {}

    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        m_number = number;
        m_count = count;
    }

    void entryDone(const VfsEntry &entry) override
    {
        ++m_entries;
        m_bytes += entry.Size;
        m_progress.update(m_number, m_count, m_bytes);
    }

    std::uint64_t entries() const { return m_entries; }
    std::uint64_t bytes() const { return m_bytes; }

private:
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

// The archives are opened and checked before anything else is read, so that a wrong archive is
// told at once, not after a long names list, and a run reads the files it checked. One names
// list serves them all, read once for the hashes of every table.
int RunList(const Arguments &args)
{
    std::optional<std::vector<OpenedArchive>> archives = OpenArchives(args.archives);
    if (!archives)
        return kExitFailure;
    std::optional<std::vector<std::uint32_t>> hashes(std::in_place);
    for (OpenedArchive &archive : *archives) {
        const std::optional<std::vector<std::uint32_t>> more =
            hashes ? ReadNameHashes(archive, kMostHashesReadAhead - hashes->size()) : std::nullopt;
        if (!more) {
            hashes.reset();  // too many to read ahead: the whole lists
            break;
        }
        hashes->insert(hashes->end(), more->begin(), more->end());
    }
    const KnownNames names = LoadKnownNames(hashes, args.names, PrintWarning);
    ListPrinter printer(args.json);
    UnpackOptions options;
    options.extract = false;
    if (args.unknownOnly) {
        options.selected = [&names](const VfsEntry &entry, const std::string &) {
            return !names.index.find(entry.NameHash).has_value();
        };
    }
    for (std::size_t i = 0; i < archives->size(); ++i) {
        printer.startArchive(archives->size() > 1 ? std::optional(args.archives[i]) : std::nullopt);
        UnpackWithKnownNames((*archives)[i], names, options, printer);
    }
    printer.close();
    return 0;
}

int RunExtract(const Arguments &args)
{
    // From the start: a stop asked for while the names list is still coming in (a pipe, say)
    // stops the run before its first entry.
    platform::WatchStopSignals();
    std::optional<OpenedArchive> archive = OpenArchive(args.archive);
    if (!archive) {
        PrintError(kInvalidArchiveText);
        return kExitFailure;
    }
    const KnownNames names = LoadKnownNames(*archive, args.names, PrintWarning);
    ProgressLine progress(stderr, !args.quiet && platform::StandardErrorIsTerminal());
    ExtractWatcher watcher(progress);
    UnpackOptions options;
    options.outputRoot = args.out.value_or(std::string());
    options.overlapWrites = args.jobs != 1;
    options.writers = args.jobs;
    options.stopRequested = [] { return platform::StopSignal() != 0; };
    if (!args.only.empty()) {
        options.selected = [&args](const VfsEntry &, const std::string &name) {
            return AnyGlobMatches(args.only, name);
        };
    }
    try {
        UnpackWithKnownNames(*archive, names, options, watcher);
    } catch (const RunStopped &) {
        // The user asked for it: no failure to tell, only the status that says so.
        progress.clear();
        return platform::StopSignal();
    } catch (...) {
        progress.clear();
        throw;
    }
    progress.clear();
    std::printf("%s %llu entries, %llu bytes", kUnpackedText, static_cast<unsigned long long>(watcher.entries()),
                static_cast<unsigned long long>(watcher.bytes()));
    // The root is made with the first entry: a run of none made no folder to name.
    if (watcher.entries() > 0)
        std::printf(", in %s", TerminalText(RunOutputRoot(archive->path, options)).c_str());
    std::printf("\n");
    return 0;
}

int TellUsageError(const UsageError &error)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s\n", TerminalText(error.what()).c_str());
    if (error.command() != nullptr)
        std::fprintf(stderr, "Try 'vfsunpack %s --help'\n", error.command());
    else
        std::fputs(kUsage, stderr);
    return kExitUsage;
}

int Run(const std::vector<std::string> &words)
{
    Arguments args;
    try {
        args = ParseArguments(words);
    } catch (const UsageError &error) {
        return TellUsageError(error);
    }
    try {
        switch (args.command) {
        case Command::Help: std::fputs(args.helpFor ? CommandHelp(*args.helpFor) : kUsage, stdout); return 0;
        case Command::Version: std::printf("vfsunpack %s\n", kVersionText); return 0;
        case Command::Hash: return RunHash(args);
        case Command::List: return RunList(args);
        case Command::Extract: return RunExtract(args);
        case Command::Unknown: return RunUnknown(args);
        case Command::Match: return RunMatch(args);
        case Command::Guess: return RunGuess(args);
        case Command::Scan: return RunScan(args);
        case Command::Recombine: return RunRecombine(args);
        case Command::Pack: return RunPack(args);
        }
    } catch (const UsageError &error) {
        return TellUsageError(error);
    } catch (const platform::ReadStopped &) {
        // Stopped while a list came in: nothing to tell but the status.
        return platform::StopSignal();
    } catch (const std::bad_alloc &) {
        PrintError(platform::OutOfMemoryText());
    } catch (const Failure &failure) {
        PrintFailure(failure);
    } catch (const std::exception &error) {
        PrintError(error.what());
    }
    return kExitFailure;
}

}  // namespace

}  // namespace brimvale::cli

int main(int argc, char **argv)
{
    brimvale::platform::KeepStandardStreamsOpen();
    brimvale::platform::FailWritesBeyondSizeLimit();
    // Extraction and packing hold many folders open at once.
    brimvale::platform::RaiseOpenFileLimit();
    std::vector<std::string> words(argv + 1, argv + argc);
    const int status = brimvale::cli::Run(words);
    if (std::fflush(stdout) != 0 && status == 0) {
        std::fprintf(stderr, "vfsunpack: cannot write the output\n");
        return 1;
    }
    return status;
}
