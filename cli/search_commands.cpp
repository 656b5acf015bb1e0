// unknown, match and scan: what is still unknown, and names found from candidates given or read
// out of the archive's own bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "chance_finds.h"
#include "commands.h"
#include "find_report.h"
#include "name_hash.h"
#include "json_text.h"
#include "messages.h"
#include "progress.h"
#include "hash_text.h"
#include "line_reader.h"
#include "name_search.h"
#include "text_runs.h"
#include "failure.h"
#include "platform.h"
#include "surveyed_archive.h"
#include "terminal_text.h"
#include "units.h"
#include "content_type.h"

namespace brimvale::cli {

namespace {

// "N of M entries named (P%), K unknown hashes", entries that share a hash counted once. The
// share is cut, not rounded, so that 100% means nothing is left to find.
std::string CoverageText(std::size_t named, std::size_t total)
{
    const double share = total == 0 ? 100.0 : std::floor(1000.0 * static_cast<double>(named) / static_cast<double>(total)) / 10.0;
    char text[64];
    std::snprintf(text, sizeof text, " named (%.1f%%), ", share);
    return std::to_string(named) + " of " + Counted(total, "entry", "entries") + text +
           Counted(total - named, "unknown hash", "unknown hashes");
}

// Tries candidates against a search, each in the forms asked for: each find goes to onFind, each
// collision is told.
class CandidateTrial {
public:
    CandidateTrial(NameSearch &search, bool variants) : m_search(search), m_variants(variants) {}

    // `candidate` must be NUL-ended. Returns the Find, if it was one.
    bool tryCandidate(const char *candidate, std::size_t length)
    {
        if (!m_variants)
            return tryForm(candidate, length);
        bool found = false;
        ForEachVariant(std::string_view(candidate, length), m_forms,
                       [&](std::string_view form) { found = tryForm(form.data(), form.size()) || found; });
        return found;
    }

    // Called for every find.
    std::function<void(std::string_view name, std::uint32_t hash)> onFind;

private:
    bool tryForm(const char *form, std::size_t length)
    {
        const std::uint32_t hash = HashName(form);
        if (!m_search.isEntryHash(hash))
            return false;
        const std::string_view text(form, length);
        const NameSearch::Outcome outcome = m_search.offer(hash, text);
        if (outcome.verdict == NameSearch::Verdict::Find) {
            onFind(text, hash);
            return true;
        }
        if (outcome.verdict == NameSearch::Verdict::Collision)
            PrintCollision(text, hash, outcome.name);
        return false;
    }

    NameSearch &m_search;
    bool m_variants;
    std::string m_forms[6];
};

}  // namespace

namespace {

// How many of `hashes` (with repeats) are named, and how many distinct ones there are.
std::pair<std::size_t, std::size_t> Coverage(std::vector<std::uint32_t> hashes, const Survey &survey)
{
    std::sort(hashes.begin(), hashes.end());
    hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
    const auto named = std::count_if(hashes.begin(), hashes.end(),
                                     [&survey](std::uint32_t hash) { return survey.names.index.find(hash).has_value(); });
    return {static_cast<std::size_t>(named), hashes.size()};
}

// One line per unknown entry of `surveyed`, or one JSON object each.
void PrintUnknownEntries(Survey &survey, SurveyedArchive &surveyed, bool json, bool &first)
{
    unsigned char sample[kContentSampleSize];
    const std::string archive = survey.several() ? TerminalText(surveyed.path) + "\t" : std::string();
    for (const VfsEntry &entry : surveyed.table) {
        if (survey.isKnown(entry))
            continue;
        surveyed.archive.file.seek(entry.Offset);
        const std::size_t wanted = std::min<std::size_t>(entry.Size, sizeof sample);
        const std::size_t got = surveyed.archive.file.read(sample, wanted);
        if (surveyed.archive.file.readFailed())
            throw Failure::StreamRead();
        // Bytes beyond the end of the file tell nothing; an entry with none there is not empty.
        const std::string_view type = got == 0 && wanted > 0 ? "?" : GuessContentType(sample, got);
        if (json) {
            const std::string in = survey.several() ? "\"archive\": " + JsonString(surveyed.path) + ", " : std::string();
            std::printf("%s\n  {%s\"name\": %s, \"hash\": %lu, \"offset\": %lu, \"size\": %lu, \"type\": %s}",
                        first ? "[" : ",", in.c_str(), JsonString(survey.nameOf(entry)).c_str(),
                        static_cast<unsigned long>(entry.NameHash), static_cast<unsigned long>(entry.Offset),
                        static_cast<unsigned long>(entry.Size), JsonString(std::string(type)).c_str());
        } else {
            std::printf("%s%s\t%s\t%lu\t%.*s\n", archive.c_str(), HashText(entry.NameHash).c_str(),
                        OffsetText(entry.Offset).c_str(), static_cast<unsigned long>(entry.Size),
                        static_cast<int>(type.size()), type.data());
        }
        first = false;
    }
}

}  // namespace

int RunUnknown(const Arguments &args)
{
    std::optional<Survey> survey = SurveyArchives(args);
    if (!survey)
        return 1;
    bool first = true;
    for (SurveyedArchive &surveyed : survey->archives)
        PrintUnknownEntries(*survey, surveyed, args.json, first);
    if (args.json)
        std::printf(first ? "[]\n" : "\n]\n");
    std::fflush(stdout);
    // With several archives, each one's coverage, then that of all of them, a hash counted once.
    if (survey->several()) {
        for (const SurveyedArchive &surveyed : survey->archives) {
            std::vector<std::uint32_t> hashes;
            for (const VfsEntry &entry : surveyed.table)
                hashes.push_back(entry.NameHash);
            const auto [named, total] = Coverage(std::move(hashes), *survey);
            std::fprintf(stderr, "%s: %s\n", TerminalText(surveyed.path).c_str(), CoverageText(named, total).c_str());
        }
    }
    const auto [named, total] = Coverage(survey->hashes(), *survey);
    std::fprintf(stderr, "%s%s%s\n", survey->several() ? "all archives: " : "", CoverageText(named, total).c_str(),
                 TerminalText(survey->names.sharesText()).c_str());
    return 0;
}

namespace {

// How many candidates --from holds, when that can be told ahead: a file that can be read twice
// is counted line by line first, then read again from where it started; a pipe cannot be.
std::optional<std::uint64_t> CountLines(platform::File &file)
{
    if (!file.size())
        return std::nullopt;
    const std::uint64_t start = file.position();
    std::uint64_t lines = 0;
    ReadLines(
        file,
        [&lines](const char *) {
            ++lines;
            return StopStatus() == 0;
        },
        {}, kLongestListLine);
    file.seek(start);
    return lines;
}

// Tells what match will try and the chance finds it expects, when its candidates can be counted.
std::optional<double> TellMatchChance(const Arguments &args, const NameSearch &search, const Survey &survey,
                                      std::optional<std::uint64_t> fromLines)
{
    if (args.from && !fromLines) {
        if (args.maxChance)
            throw std::runtime_error("--max-chance needs candidates that can be counted ahead, and those of a pipe "
                                     "cannot be");
        return std::nullopt;
    }
    const std::uint64_t count = args.texts.size() + fromLines.value_or(0);
    const double chance = ExpectedChanceFinds(count, args.variants ? 6 : 1, search.unknownCount());
    std::string counted = GroupedCount(count, "candidate", "candidates") +
                          (args.variants ? " in up to 6 forms each" : "") + ", " +
                          GroupedCount(search.unknownCount(), "unknown hash", "unknown hashes");
    if (survey.several())
        counted += " in " + std::to_string(survey.archives.size()) + " archives";
    TellChance(counted, chance, args.maxChance);
    return chance;
}

}  // namespace

int RunMatch(const Arguments &args)
{
    platform::WatchStopSignals();
    std::optional<Survey> survey = SurveyArchives(args);
    if (!survey)
        return 1;
    NameSearch search = survey->search();
    std::optional<platform::File> from;
    if (args.from) {
        from = *args.from == kStandardInputName ? platform::File::StandardInput()
                                                : platform::File::OpenForReading(*args.from);
    }
    FindOrigin origin;
    origin.method = "match";
    origin.chance = TellMatchChance(args, search, *survey, from ? CountLines(*from) : std::nullopt);
    if (StopStatus() != 0)
        return StopStatus();
    const std::unique_ptr<NamesAppender> addTo = OpenAddTo(args.addTo, *survey);
    FindReport report(*survey, args.json, origin, addTo.get());
    CandidateTrial trial(search, args.variants);
    trial.onFind = [&report](std::string_view name, std::uint32_t hash) { report.find(name, hash); };
    for (const std::string &candidate : args.texts) {
        if (StopStatus() != 0)
            break;
        trial.tryCandidate(candidate.c_str(), std::char_traits<char>::length(candidate.c_str()));
    }
    if (from && StopStatus() == 0) {
        const LinesRead read = ReadLines(
            *from,
            [&](const char *line) {
                trial.tryCandidate(line, std::char_traits<char>::length(line));
                return StopStatus() == 0;
            },
            {}, kLongestListLine);
        if (read.longLines > 0)
            PrintWarning(LongLinesText("the candidates", read));
        if (read.nulLine) {
            PrintWarning("the candidates end at a NUL byte on line " + std::to_string(*read.nulLine) +
                         "; the lines after it are ignored");
        }
    }
    report.finish();
    return StopStatus();
}

namespace {

// What scan does with each candidate of an entry's bytes.
class ScanFinds : public TextCandidates {
public:
    ScanFinds(NameSearch &search, bool variants, FindReport &report, ProgressLine &progress) : m_trial(search, variants)
    {
        m_trial.onFind = [this, &report, &progress](std::string_view name, std::uint32_t hash) {
            // A find starts on a line of its own, not after the bar.
            progress.clear();
            report.find(name, hash, &m_where);
        };
    }

    // The candidates that follow come from the bytes of entry `name` of archive `archive`,
    // which start at `base` in it.
    void entry(std::size_t archive, const std::string &name, std::uint64_t base)
    {
        m_where.archive = archive;
        m_where.entry = name;
        m_base = base;
    }
    void candidate(const char *text, std::size_t length, std::size_t at, TextEncoding encoding) override
    {
        m_where.at = m_base + at;
        m_where.encoding = encoding;
        m_trial.tryCandidate(text, length);
    }

private:
    CandidateTrial m_trial;
    FoundIn m_where;
    std::uint64_t m_base = 0;
};

constexpr std::size_t kScanPiece = std::size_t{1} << 20;

// Scans every entry of archive `index` of the survey; returns how many entries were cut short
// by the end of the file.
// The bytes of the spans a scan reads: entries of the same offset and size are read once.
std::vector<const VfsEntry *> ScanOrder(const SurveyedArchive &surveyed)
{
    std::vector<const VfsEntry *> order;
    order.reserve(surveyed.table.size());
    for (const VfsEntry &entry : surveyed.table) {
        if (entry.Size > 0)
            order.push_back(&entry);
    }
    std::stable_sort(order.begin(), order.end(), [](const VfsEntry *a, const VfsEntry *b) {
        return a->Offset != b->Offset ? a->Offset < b->Offset : a->Size < b->Size;
    });
    const auto same = [](const VfsEntry *a, const VfsEntry *b) { return a->Offset == b->Offset && a->Size == b->Size; };
    order.erase(std::unique(order.begin(), order.end(), same), order.end());
    return order;
}

struct ScanProgress {
    ProgressLine &line;
    std::uint64_t done = 0;
    std::uint64_t total = 0;
};

std::size_t ScanArchive(Survey &survey, std::size_t index, const std::vector<const VfsEntry *> &order,
                        TextRunScanner &scanner, ScanFinds &finds, unsigned char *buffer, ScanProgress &progress)
{
    SurveyedArchive &surveyed = survey.archives[index];
    platform::File &file = surveyed.archive.file;
    std::size_t cutShort = 0;
    for (const VfsEntry *entry : order) {
        if (StopStatus() != 0)
            break;
        const std::string name = survey.nameOf(*entry);
        scanner.reset();
        file.seek(entry->Offset);
        std::uint64_t left = entry->Size;
        std::size_t held = 0;
        std::uint64_t pieceStart = entry->Offset;  // where buffer[0] lies in the archive
        for (;;) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, kScanPiece));
            const std::size_t got = file.read(buffer + held, wanted);
            if (file.readFailed())
                throw Failure::StreamRead();
            left -= got;
            progress.done += got;
            progress.line.bytes(progress.done, progress.total, std::string());
            const bool last = left == 0 || got < wanted;
            if (got < wanted)
                ++cutShort;
            finds.entry(index, name, pieceStart);
            const std::size_t done = scanner.scan(buffer, held + got, last, finds);
            if (last)
                break;
            held = held + got - done;
            std::memmove(buffer, buffer + done, held);
            pieceStart += done;
            if (StopStatus() != 0)
                break;
        }
    }
    return cutShort;
}

}  // namespace

int RunScan(const Arguments &args)
{
    platform::WatchStopSignals();
    std::optional<Survey> survey = SurveyArchives(args);
    if (!survey)
        return 1;
    NameSearch search = survey->search();
    const std::unique_ptr<NamesAppender> addTo = OpenAddTo(args.addTo, *survey);
    FindOrigin origin;
    origin.method = "scan";
    origin.chanceTold = false;
    FindReport report(*survey, args.json, origin, addTo.get());
    ProgressLine line(stderr, platform::StandardErrorIsTerminal());
    ScanProgress progress{line};
    // In the order of their offsets, so that each file is read from start to end; entries whose
    // bytes are the same are read once. Known before the first read, for the bar's total.
    std::vector<std::vector<const VfsEntry *>> orders;
    for (const SurveyedArchive &surveyed : survey->archives) {
        orders.push_back(ScanOrder(surveyed));
        for (const VfsEntry *entry : orders.back())
            progress.total += entry->Size;
    }
    ScanFinds finds(search, args.variants, report, line);
    TextRunScanner scanner(args.minLength);
    const std::size_t bufferSize = kScanPiece + 2 * TextRunScanner::kLongestRunKept + 16;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    std::size_t cutShort = 0;
    for (std::size_t i = 0; i < survey->archives.size() && StopStatus() == 0; ++i)
        cutShort += ScanArchive(*survey, i, orders[i], scanner, finds, buffer.get(), progress);
    line.clear();
    report.finish();
    if (cutShort > 0) {
        PrintWarning(std::to_string(cutShort) + (cutShort == 1 ? " entry goes" : " entries go") +
                     " beyond the end of " + (survey->several() ? "its archive" : "the archive") +
                     "; what lies there was not scanned");
    }
    return StopStatus();
}

}  // namespace brimvale::cli
