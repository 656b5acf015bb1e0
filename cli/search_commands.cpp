// unknown, match and scan: what is still unknown, and names found from candidates given or read
// out of the archive's own bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "name_hash.h"
#include "json_text.h"
#include "messages.h"
#include "hash_text.h"
#include "line_reader.h"
#include "name_search.h"
#include "text_runs.h"
#include "failure.h"
#include "platform.h"
#include "surveyed_archive.h"
#include "terminal_text.h"
#include "content_type.h"

namespace brimvale::cli {

namespace {

// "N of M entries named (P%), K unknown hashes", entries that share a hash counted once. The
// share is cut, not rounded, so that 100% means nothing is left to find.
std::string CoverageText(std::size_t named, std::size_t total)
{
    const double share = total == 0 ? 100.0 : std::floor(1000.0 * static_cast<double>(named) / static_cast<double>(total)) / 10.0;
    char text[128];
    std::snprintf(text, sizeof text, "%zu of %zu entries named (%.1f%%), %zu unknown hashes", named, total, share,
                  total - named);
    return text;
}

// Tries candidates against a search, each in the forms asked for, and prints what they find.
class CandidateTrial {
public:
    CandidateTrial(NameSearch &search, bool variants) : m_search(search), m_variants(variants) {}

    // `candidate` must be NUL-ended. Returns the Find, if it was one.
    bool tryCandidate(const char *candidate, std::size_t length, std::string_view foundIn = {})
    {
        if (!m_variants)
            return tryForm(candidate, length, foundIn);
        bool found = false;
        ForEachVariant(std::string_view(candidate, length), m_forms,
                       [&](std::string_view form) { found = tryForm(form.data(), form.size(), foundIn) || found; });
        return found;
    }

    // Called for every find instead of printing it, when set.
    std::function<void(std::string_view name, std::uint32_t hash)> onFind;

private:
    bool tryForm(const char *form, std::size_t length, std::string_view foundIn)
    {
        const std::uint32_t hash = HashName(form);
        if (!m_search.isEntryHash(hash))
            return false;
        const std::string_view text(form, length);
        const NameSearch::Outcome outcome = m_search.offer(hash, text);
        if (outcome.verdict == NameSearch::Verdict::Find) {
            if (onFind)
                onFind(text, hash);
            else
                PrintFind(text, foundIn);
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

int RunUnknown(const Arguments &args)
{
    std::optional<SurveyedArchive> survey = SurveyArchive(args);
    if (!survey)
        return 1;
    bool first = true;
    unsigned char sample[kContentSampleSize];
    for (const VfsEntry &entry : survey->table) {
        if (survey->isKnown(entry))
            continue;
        survey->archive.file.seek(entry.Offset);
        const std::size_t wanted = std::min<std::size_t>(entry.Size, sizeof sample);
        const std::size_t got = survey->archive.file.read(sample, wanted);
        if (survey->archive.file.readFailed())
            throw Failure::StreamRead();
        // Bytes beyond the end of the file tell nothing; an entry with none there is not empty.
        const std::string_view type = got == 0 && wanted > 0 ? "?" : GuessContentType(sample, got);
        if (args.json) {
            std::printf("%s\n  {\"name\": %s, \"hash\": %lu, \"offset\": %lu, \"size\": %lu, \"type\": %s}",
                        first ? "[" : ",", JsonString(survey->nameOf(entry)).c_str(),
                        static_cast<unsigned long>(entry.NameHash), static_cast<unsigned long>(entry.Offset),
                        static_cast<unsigned long>(entry.Size), JsonString(std::string(type)).c_str());
        } else {
            std::printf("%s\t%s\t%lu\t%.*s\n", HashText(entry.NameHash).c_str(), HashText(entry.Offset).c_str(),
                        static_cast<unsigned long>(entry.Size), static_cast<int>(type.size()), type.data());
        }
        first = false;
    }
    if (args.json)
        std::printf(first ? "[]\n" : "\n]\n");
    const NameSearch search = survey->search();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", CoverageText(search.listedCount(), search.entryHashCount()).c_str());
    return 0;
}

int RunMatch(const Arguments &args)
{
    platform::WatchStopSignals();
    std::optional<SurveyedArchive> survey = SurveyArchive(args);
    if (!survey)
        return 1;
    NameSearch search = survey->search();
    CandidateTrial trial(search, args.variants);
    for (const std::string &candidate : args.texts) {
        if (StopStatus() != 0)
            return StopStatus();
        trial.tryCandidate(candidate.c_str(), std::char_traits<char>::length(candidate.c_str()));
    }
    if (args.from) {
        platform::File file = *args.from == kStandardInputName ? platform::File::StandardInput()
                                                               : platform::File::OpenForReading(*args.from);
        const LinesRead read = ReadLines(file, [&](const char *line) {
            trial.tryCandidate(line, std::char_traits<char>::length(line));
            return StopStatus() == 0;
        });
        if (read.nulLine) {
            PrintWarning("the candidates end at a NUL byte on line " + std::to_string(*read.nulLine) +
                         "; the lines after it are ignored");
        }
    }
    return StopStatus();
}

namespace {

// What scan does with each candidate of an entry's bytes.
class ScanFinds : public TextCandidates {
public:
    ScanFinds(NameSearch &search, bool variants, bool json) : m_trial(search, variants), m_json(json)
    {
        m_trial.onFind = [this](std::string_view name, std::uint32_t hash) { print(name, hash); };
    }

    void entry(const std::string &name, std::uint64_t base)
    {
        m_entryName = name;
        m_base = base;
    }
    void candidate(const char *text, std::size_t length, std::size_t at, TextEncoding encoding) override
    {
        m_at = m_base + at;
        m_encoding = encoding;
        m_trial.tryCandidate(text, length);
    }
    void finish()
    {
        if (m_json)
            std::printf(m_first ? "[]\n" : "\n]\n");
    }

private:
    void print(std::string_view name, std::uint32_t hash)
    {
        if (m_json) {
            std::printf("%s\n  {\"name\": %s, \"hash\": %lu, \"entry\": %s, \"at\": %llu, \"encoding\": \"%s\"}",
                        m_first ? "[" : ",", JsonString(std::string(name)).c_str(), static_cast<unsigned long>(hash),
                        JsonString(m_entryName).c_str(), static_cast<unsigned long long>(m_at),
                        m_encoding == TextEncoding::Bytes ? "8-bit" : "UTF-16LE");
            std::fflush(stdout);
        } else {
            // Appended, not added: GCC 12 warns falsely of overlapping copies in "\t" + text.
            std::string after(1, '\t');
            after += TerminalText(m_entryName);
            PrintFind(name, after);
        }
        m_first = false;
    }

    CandidateTrial m_trial;
    bool m_json;
    bool m_first = true;
    std::string m_entryName;
    std::uint64_t m_base = 0;
    std::uint64_t m_at = 0;
    TextEncoding m_encoding = TextEncoding::Bytes;
};

constexpr std::size_t kScanPiece = std::size_t{1} << 20;

}  // namespace

int RunScan(const Arguments &args)
{
    platform::WatchStopSignals();
    std::optional<SurveyedArchive> survey = SurveyArchive(args);
    if (!survey)
        return 1;
    NameSearch search = survey->search();
    ScanFinds finds(search, args.variants, args.json);
    TextRunScanner scanner(args.minLength);

    // In the order of their offsets, so that the file is read from start to end; entries whose
    // bytes are the same are read once.
    std::vector<const VfsEntry *> order;
    order.reserve(survey->table.size());
    for (const VfsEntry &entry : survey->table) {
        if (entry.Size > 0)
            order.push_back(&entry);
    }
    std::stable_sort(order.begin(), order.end(), [](const VfsEntry *a, const VfsEntry *b) {
        return a->Offset != b->Offset ? a->Offset < b->Offset : a->Size < b->Size;
    });
    const std::size_t bufferSize = kScanPiece + 2 * TextRunScanner::kLongestRunKept + 16;
    auto buffer = std::make_unique_for_overwrite<unsigned char[]>(bufferSize);
    platform::File &file = survey->archive.file;
    std::size_t cutShort = 0;
    const VfsEntry *previous = nullptr;
    for (const VfsEntry *entry : order) {
        if (previous != nullptr && previous->Offset == entry->Offset && previous->Size == entry->Size)
            continue;
        previous = entry;
        if (StopStatus() != 0)
            break;
        finds.entry(survey->nameOf(*entry), entry->Offset);
        scanner.reset();
        file.seek(entry->Offset);
        std::uint64_t left = entry->Size;
        std::size_t held = 0;
        std::uint64_t pieceStart = entry->Offset;  // where buffer[0] lies in the archive
        for (;;) {
            const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(left, kScanPiece));
            const std::size_t got = file.read(buffer.get() + held, wanted);
            if (file.readFailed())
                throw Failure::StreamRead();
            left -= got;
            const bool last = left == 0 || got < wanted;
            if (got < wanted)
                ++cutShort;
            finds.entry(survey->nameOf(*entry), pieceStart);
            const std::size_t done = scanner.scan(buffer.get(), held + got, last, finds);
            if (last)
                break;
            held = held + got - done;
            std::memmove(buffer.get(), buffer.get() + done, held);
            pieceStart += done;
            if (StopStatus() != 0)
                break;
        }
    }
    finds.finish();
    if (cutShort > 0) {
        PrintWarning(std::to_string(cutShort) + (cutShort == 1 ? " entry goes" : " entries go") +
                     " beyond the end of the archive; what lies there was not scanned");
    }
    return StopStatus();
}

}  // namespace brimvale::cli
