// vfsunpack: the command-line front end.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "commands.h"
#include "completion.h"
#include "content_type.h"
#include "extract_preview.h"
#include "name_hash.h"
#include "json_text.h"
#include "known_names.h"
#include "messages.h"
#include "paths.h"
#include "name_patterns.h"
#include "hash_text.h"
#include "failure.h"
#include "platform.h"
#include "progress.h"
#include "surveyed_archive.h"
#include "version.h"
#include "terminal_text.h"
#include "unpack.h"
#include "units.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class ExtractWatcher : public UnpackEvents {
public:
    ExtractWatcher(ProgressLine &progress, bool verbose) : m_progress(progress), m_verbose(verbose) {}

    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        m_number = number;
        m_count = count;
    }

    void entryNamed(const VfsEntry &, const std::string &name) override
    {
        if (m_verbose)
            m_name = name;
    }

    void entryDone(const VfsEntry &entry) override
    {
        if (m_verbose) {
            m_progress.clear();
            std::printf("%s\n", TerminalText(RelativePath(m_name)).c_str());
        }
        ++m_entries;
        m_bytes += entry.Size;
        m_progress.update(m_number, m_count, m_bytes);
    }

    std::uint64_t entries() const { return m_entries; }
    std::uint64_t bytes() const { return m_bytes; }

private:
    ProgressLine &m_progress;
    bool m_verbose;
    std::string m_name;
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

// extract --dry-run: each entry's fate and the summary; nothing is touched. Exits 1 when a real run
// would fail: an entry refused, or an --only pattern that fits nothing.
int PreviewExtract(OpenedArchive &archive, const KnownNames &names, UnpackOptions options, NamePatterns &only)
{
    options.extract = false;
    const std::string root = RunOutputRoot(archive.path, options);
    ExtractPreview preview(archive.path, root);
    UnpackWithKnownNames(archive, names, options, preview);
    const std::uint64_t entries = preview.written() + preview.replaced();
    std::printf("Dry run: %s, %s, would be written in %s (%llu replacing files there); %llu refused%s\n",
                Counted(entries, "entry", "entries").c_str(), SummarySize(preview.bytes()).c_str(),
                TerminalText(root).c_str(), static_cast<unsigned long long>(preview.replaced()),
                static_cast<unsigned long long>(preview.refused()), TerminalText(names.sharesText()).c_str());
    const std::vector<std::string> unused = only.unused();
    for (const std::string &pattern : unused)
        PrintError("No entry fits --only \"" + pattern + "\"");
    return preview.refused() == 0 && unused.empty() ? 0 : kExitFailure;
}

// True when `failure` is that of making `root` or a folder above it: the folder beside the
// archive (a read-only game folder, say), which --out would avoid.
bool IsRootFailure(const Failure &failure, const std::string &root)
{
    const std::string text = failure.what();
    const std::size_t open = text.find('"');
    const std::size_t close = open == std::string::npos ? open : text.find('"', open + 1);
    if (failure.kind() != FailureKind::FileCreate || close == std::string::npos || !failure.context().empty())
        return false;
    const std::string path = text.substr(open + 1, close - open - 1);
    return !path.empty() && root.compare(0, path.size(), path) == 0 &&
           (root.size() == path.size() || platform::IsPathSplitter(root[path.size()]));
}

int RunExtract(const Arguments &args)
{
    // From the start: a stop asked for while the names list is still coming in (a pipe, say)
    // stops the run before its first entry.
    platform::WatchStopSignals();
    std::optional<OpenedArchive> archive = OpenArchiveFile(args.archive);
    if (!archive) {
        PrintError(kInvalidArchiveText);
        return kExitFailure;
    }
    const KnownNames names = LoadKnownNames(*archive, args.names, PrintWarning);
    ProgressLine progress(stderr, !args.quiet && platform::StandardErrorIsTerminal());
    ExtractWatcher watcher(progress, args.verbose);
    UnpackOptions options;
    options.outputRoot = args.out.value_or(std::string());
    options.overlapWrites = args.jobs != 1;
    options.writers = args.jobs;
    options.stopRequested = [] { return platform::StopSignal() != 0; };
    std::uint64_t failed = 0;
    if (args.keepGoing) {
        // One entry at a time, so that each failure is the entry's own.
        options.overlapWrites = false;
        options.entryFailed = [&](const VfsEntry &, const std::string &, const Failure &failure) {
            progress.clear();
            PrintFailure(failure);
            ++failed;
        };
    }
    NamePatterns only(args.only, args.ignoreCase || platform::NamesIgnoreCase());
    if (!only.empty())
        options.selected = [&only](const VfsEntry &, const std::string &name) { return only.fits(name); };
    if (args.dryRun)
        return PreviewExtract(*archive, names, options, only);
    try {
        UnpackWithKnownNames(*archive, names, options, watcher);
    } catch (const RunStopped &) {
        // The user asked for it: no failure to tell, only the status that says so.
        progress.clear();
        return platform::StopSignal();
    } catch (const Failure &failure) {
        progress.clear();
        if (!args.out && IsRootFailure(failure, RunOutputRoot(archive->path, options)))
            throw failure.about("The folder beside the archive cannot be made: use --out DIR to write elsewhere");
        throw;
    } catch (...) {
        progress.clear();
        throw;
    }
    progress.clear();
    // As tar does for a member not found: a pattern that fits nothing is a failure, told after
    // whatever the others wrote.
    const std::vector<std::string> unused = only.unused();
    if (watcher.entries() > 0 || (unused.empty() && failed == 0)) {
        std::printf("%s %s, %s", failed > 0 ? "Unpacked with failures:" : kUnpackedText,
                    Counted(watcher.entries(), "entry", "entries").c_str(), SummarySize(watcher.bytes()).c_str());
        // The root is made with the first entry: a run of none made no folder to name.
        if (watcher.entries() > 0)
            std::printf(", in %s", TerminalText(RunOutputRoot(archive->path, options)).c_str());
        std::printf("%s%s%s\n", failed > 0 ? ("; " + Counted(failed, "entry", "entries") + " failed").c_str() : "",
                    TerminalText(names.sharesText()).c_str(), ElapsedText(progress).c_str());
    }
    for (const std::string &pattern : unused)
        PrintError("No entry fits --only \"" + pattern + "\"");
    if (failed > 0 && watcher.entries() == 0)
        PrintError(Counted(failed, "entry", "entries") + " failed, and none was written");
    return unused.empty() && failed == 0 ? 0 : kExitFailure;
}

// One line that says what is wrong, the command's usage and where its help is; the whole usage
// only when the line names no command.
int TellUsageError(const UsageError &error, const char *command)
{
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s\n", TerminalText(error.what()).c_str());
    const char *name = error.command() != nullptr ? error.command() : command;
    const std::string usage = name != nullptr ? CommandUsage(name) : std::string();
    if (!usage.empty())
        std::fprintf(stderr, "%sTry 'vfsunpack %s --help'\n", usage.c_str(), name);
    else
        std::fprintf(stderr, "%sTry 'vfsunpack --help'\n", kShortUsage);
    return kExitUsage;
}

int Run(const std::vector<std::string> &words)
{
    Arguments args;
    try {
        args = ParseArguments(words);
    } catch (const UsageError &error) {
        return TellUsageError(error, nullptr);
    }
    try {
        switch (args.command) {
        case Command::Help: std::fputs(args.helpFor ? CommandHelp(*args.helpFor) : kUsage, stdout); return 0;
        case Command::Version:
            std::printf("vfsunpack (Brimvale VFS Unpacker) %s\n%s\n%s\n", kPackageVersion, kCopyrightText, kLicenseText);
            return 0;
        case Command::Hash: return RunHash(args);
        case Command::List: return RunList(args);
        case Command::Extract: return RunExtract(args);
        case Command::Unknown: return RunUnknown(args);
        case Command::Match: return RunMatch(args);
        case Command::Guess: return RunGuess(args);
        case Command::Scan: return RunScan(args);
        case Command::Recombine: return RunRecombine(args);
        case Command::Pack: return RunPack(args);
        case Command::Cat: return RunCat(args);
        case Command::Info: return RunInfo(args);
        case Command::Completion: std::fputs(CompletionScript(args.texts.front()).c_str(), stdout); return 0;
        }
    } catch (const UsageError &error) {
        return TellUsageError(error, CommandName(args.command));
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
