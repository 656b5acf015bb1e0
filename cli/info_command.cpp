// vfsunpack info: what an archive holds and how its table lays the data out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "find_report.h"
#include "hash_text.h"
#include "json_text.h"
#include "surveyed_archive.h"
#include "terminal_text.h"
#include "units.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;

struct ArchiveFacts {
    std::uint32_t magic = 0;
    std::int32_t declared = 0;        // the header's entry count
    std::uint64_t entries = 0;        // the records the file holds
    std::uint64_t fileSize = 0;
    std::uint64_t dataBytes = 0;      // the entries' sizes added up
    std::uint64_t uncovered = 0;      // bytes after the table that no entry covers
    std::uint64_t sharing = 0;        // entries whose span is another's too
    std::uint64_t overlapping = 0;    // entries whose span overlaps another's in part
    std::uint64_t pastEnd = 0;        // entries that run past the end of the file
    std::uint64_t inTable = 0;        // entries that start in the header or the table
    std::uint64_t repeatedHashes = 0; // hashes that more than one entry has
    std::uint64_t hashes = 0;         // distinct hashes
    std::uint64_t knownHashes = 0;    // distinct hashes with a name
};

struct Span {
    std::uint64_t begin;
    std::uint64_t end;
    std::uint64_t count;  // the entries that have it
};

// The distinct non-empty spans of the table, ordered by start, the longer first.
std::vector<Span> DistinctSpans(const std::vector<VfsEntry> &table)
{
    std::vector<Span> spans;
    for (const VfsEntry &entry : table) {
        if (entry.Size > 0)
            spans.push_back({entry.Offset, std::uint64_t{entry.Offset} + entry.Size, 1});
    }
    std::sort(spans.begin(), spans.end(), [](const Span &a, const Span &b) {
        return a.begin != b.begin ? a.begin < b.begin : a.end > b.end;
    });
    std::vector<Span> distinct;
    for (const Span &span : spans) {
        if (!distinct.empty() && distinct.back().begin == span.begin && distinct.back().end == span.end)
            ++distinct.back().count;
        else
            distinct.push_back(span);
    }
    return distinct;
}

// Shared and overlapping spans, and the bytes from `from` to `to` that no span covers. A span
// overlaps another exactly when it starts before the furthest end of those before it, or is
// that furthest one: spans starting at one place come longest first.
void CountSpans(const std::vector<VfsEntry> &table, std::uint64_t from, std::uint64_t to, ArchiveFacts &facts)
{
    const std::vector<Span> spans = DistinctSpans(table);
    std::vector<bool> overlaps(spans.size(), false);
    std::uint64_t furthest = 0;
    std::size_t holder = 0;
    std::uint64_t covered = 0;
    std::uint64_t coveredUpTo = from;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        const Span &span = spans[i];
        if (span.count > 1)
            facts.sharing += span.count;
        if (i > 0 && span.begin < furthest)
            overlaps[i] = overlaps[holder] = true;
        if (span.end > furthest) {
            furthest = span.end;
            holder = i;
        }
        const std::uint64_t begin = std::clamp(span.begin, coveredUpTo, to);
        const std::uint64_t end = std::clamp(span.end, coveredUpTo, to);
        covered += end - begin;
        coveredUpTo = std::max(coveredUpTo, end);
    }
    for (std::size_t i = 0; i < spans.size(); ++i)
        facts.overlapping += overlaps[i] ? spans[i].count : 0;
    facts.uncovered = (to > from ? to - from : 0) - covered;
}

ArchiveFacts Examine(SurveyedArchive &surveyed, const Survey &survey)
{
    ArchiveFacts facts;
    const std::vector<VfsEntry> &table = surveyed.table;
    facts.magic = surveyed.archive.header.Magic;
    facts.declared = surveyed.archive.header.EntryCount;
    facts.entries = table.size();
    facts.fileSize = surveyed.archive.file.size().value_or(0);
    const std::uint64_t tableEnd = std::min<std::uint64_t>(
        VfsHeader::kSize + std::uint64_t(std::max(facts.declared, 0)) * VfsEntry::kSize, facts.fileSize);
    std::vector<std::uint32_t> hashes;
    hashes.reserve(table.size());
    for (const VfsEntry &entry : table) {
        facts.dataBytes += entry.Size;
        facts.pastEnd += std::uint64_t{entry.Offset} + entry.Size > facts.fileSize ? 1 : 0;
        facts.inTable += entry.Size > 0 && entry.Offset < tableEnd ? 1 : 0;
        hashes.push_back(entry.NameHash);
    }
    CountSpans(table, tableEnd, facts.fileSize, facts);
    std::sort(hashes.begin(), hashes.end());
    for (std::size_t i = 0; i < hashes.size(); ++i) {
        if (i > 0 && hashes[i] == hashes[i - 1]) {
            facts.repeatedHashes += i == 1 || hashes[i - 1] != hashes[i - 2] ? 1u : 0u;
            continue;
        }
        ++facts.hashes;
        facts.knownHashes += survey.names.index.find(hashes[i]).has_value() ? 1u : 0u;
    }
    return facts;
}

// "92 bytes", or "887 MiB (930,213,888 bytes)": the exact count stays in view.
std::string SizeText(std::uint64_t bytes)
{
    return bytes < 1024 ? SummarySize(bytes) : HumanSize(bytes) + " (" + GroupedCount(bytes, "byte", "bytes") + ")";
}

void PrintFacts(const std::string &path, const ArchiveFacts &facts)
{
    std::printf("%s\n", TerminalText(path).c_str());
    std::printf("  magic            %s\n", HashText(facts.magic).c_str());
    std::printf("  entries          %llu", static_cast<unsigned long long>(facts.entries));
    if (facts.entries != static_cast<std::uint64_t>(std::max(facts.declared, 0)))
        std::printf(" (the header says %ld; the file ends inside the table)", static_cast<long>(facts.declared));
    std::printf("\n  file size        %s\n", SizeText(facts.fileSize).c_str());
    std::printf("  data             %s\n", SizeText(facts.dataBytes).c_str());
    std::printf("  not covered      %s after the table\n", SizeText(facts.uncovered).c_str());
    std::printf("  sharing a span   %s\n", Counted(facts.sharing, "entry", "entries").c_str());
    std::printf("  overlapping      %s\n", Counted(facts.overlapping, "entry", "entries").c_str());
    std::printf("  past the end     %s\n", Counted(facts.pastEnd, "entry", "entries").c_str());
    std::printf("  in the table     %s\n", Counted(facts.inTable, "entry", "entries").c_str());
    std::printf("  repeated hashes  %llu\n", static_cast<unsigned long long>(facts.repeatedHashes));
    const unsigned long long percent = facts.hashes > 0 ? facts.knownHashes * 100 / facts.hashes : 100;
    std::printf("  names known      %llu of %s (%llu%%)\n", static_cast<unsigned long long>(facts.knownHashes),
                Counted(facts.hashes, "hash", "hashes").c_str(), percent);
}

void PrintFactsJson(const std::string &path, const ArchiveFacts &facts, bool first)
{
    const auto number = [](std::uint64_t value) { return std::to_string(value); };
    std::printf("%s\n  {\"archive\": %s, \"magic\": %lu, \"entries\": %s, \"header_entries\": %ld, "
                "\"file_size\": %s, \"data_bytes\": %s, \"uncovered_bytes\": %s, \"sharing_entries\": %s, "
                "\"overlapping_entries\": %s, \"past_end_entries\": %s, \"in_table_entries\": %s, "
                "\"repeated_hashes\": %s, \"hashes\": %s, \"known_hashes\": %s}",
                first ? "[" : ",", JsonString(path).c_str(), static_cast<unsigned long>(facts.magic),
                number(facts.entries).c_str(), static_cast<long>(facts.declared), number(facts.fileSize).c_str(),
                number(facts.dataBytes).c_str(), number(facts.uncovered).c_str(), number(facts.sharing).c_str(),
                number(facts.overlapping).c_str(), number(facts.pastEnd).c_str(), number(facts.inTable).c_str(),
                number(facts.repeatedHashes).c_str(), number(facts.hashes).c_str(), number(facts.knownHashes).c_str());
}

}  // namespace

int RunInfo(const Arguments &args)
{
    std::optional<Survey> survey = SurveyArchives(args);
    if (!survey)
        return kExitFailure;
    bool first = true;
    for (SurveyedArchive &surveyed : survey->archives) {
        const ArchiveFacts facts = Examine(surveyed, *survey);
        if (!args.json && !first)
            std::printf("\n");
        if (args.json)
            PrintFactsJson(surveyed.path, facts, first);
        else
            PrintFacts(surveyed.path, facts);
        first = false;
    }
    if (args.json)
        std::printf("\n]\n");
    return 0;
}

}  // namespace brimvale::cli
