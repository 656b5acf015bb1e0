// vfsunpack pack: an archive built from a folder tree.
#include <cstdio>
#include <string>

#include "commands.h"
#include "known_names.h"
#include "messages.h"
#include "pack.h"
#include "platform.h"
#include "progress.h"
#include "terminal_text.h"
#include "unpack.h"
#include "units.h"

namespace brimvale::cli {

namespace {

// Stands between PackTree and the terminal: mismatches with the names list become warnings on
// standard error, planned paths go to standard output, and written entries move the progress line.
class PackWatcher : public PackEvents {
public:
    PackWatcher(ProgressLine &progress, bool verbose) : m_progress(progress), m_verbose(verbose) {}

    void notInNames(const std::string &path) override
    {
        // The progress line has no line end, so a warning printed without clearing it would go on
        // the same line.
        m_progress.clear();
        PrintWarning("\"" + path + "\" is not in the names list; hashed as it stands");
    }
    void missing(const std::string &name, bool kept) override
    {
        m_progress.clear();
        PrintWarning("\"" + name + "\" has no file in the folder; " +
                     (kept ? "its old bytes are kept" : "it is left out"));
    }
    void entryPlanned(std::size_t, const std::string &path) override
    {
        if (m_verbose)
            std::printf("%s\n", TerminalText(path).c_str());
    }
    void entryWritten(std::size_t number, std::size_t count, std::uint64_t bytes) override
    {
        m_progress.update(static_cast<std::int32_t>(number), static_cast<std::int32_t>(count), bytes);
    }

private:
    ProgressLine &m_progress;
    bool m_verbose;
};

}  // namespace

int RunPack(const Arguments &args)
{
    // Set up before the names list and the folder are read, so that stopRequested can see a stop
    // asked for early on.
    platform::WatchStopSignals();
    const LineFeed names = NamesFeed(args.names, PrintWarning);
    ProgressLine progress(stderr, !args.quiet && platform::StandardErrorIsTerminal());
    // A dry run lists its planned paths whether or not verbose output was asked for.
    PackWatcher watcher(progress, args.verbose || args.dryRun);
    PackOptions options;
    options.separator = args.separator;
    options.like = args.like;
    options.keepMissing = args.keepMissing;
    options.force = args.force;
    options.dryRun = args.dryRun;
    options.stopRequested = [] { return platform::StopSignal() != 0; };
    PackResult result;
    try {
        result = PackTree(args.dir, args.archive, names, options, watcher);
    } catch (const RunStopped &) {
        // A stop is not told as an error: the line is erased and the signal's number becomes the
        // exit status.
        progress.clear();
        return platform::StopSignal();
    } catch (...) {
        // Erased before the exception goes on, since Run prints the message for it.
        progress.clear();
        throw;
    }
    progress.clear();
    // Both formats take the same three strings in the same order, so a change to one must be made
    // to the other.
    std::printf(args.dryRun ? "Dry run: would pack %s, %s, into %s" : "Packed %s, %s, into %s", Counted(result.entries, "entry", "entries").c_str(),
                SummarySize(result.bytes).c_str(), TerminalText(args.archive).c_str());
    if (args.like) {
        std::printf("; %llu new, %llu of %s's entries %s", static_cast<unsigned long long>(result.added),
                    static_cast<unsigned long long>(result.missing), TerminalText(*args.like).c_str(),
                    args.keepMissing ? "kept with their old bytes" : "left out");
    }
    // ElapsedText is empty when progress is off, which leaves just the line end.
    std::printf("%s\n", ElapsedText(progress).c_str());
    return 0;
}

}  // namespace brimvale::cli
