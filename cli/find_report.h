// What becomes of a find: printed, one a line or as JSON, and appended to --add-to's list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "names_appender.h"
#include "surveyed_archive.h"
#include "text_runs.h"

namespace brimvale::cli {

// How the finds of a run were come by, as --json tells it, so that a user can weigh them.
struct FindOrigin {
    const char *method = "match";        // "match", "guess", "recombine" or "scan"
    std::optional<std::string> pattern;  // guess: the template
    bool chanceTold = true;              // scan finds come from the archives' own bytes: none
    std::optional<double> chance;        // the run's expected chance finds, when they can be told
};

// Where scan found a name: in the bytes of an entry of one of the archives.
struct FoundIn {
    std::size_t archive = 0;  // in Survey::archives
    std::string entry;        // as list names it
    std::uint64_t at = 0;     // the run's place in the archive
    TextEncoding encoding = TextEncoding::Bytes;
};

class FindReport {
public:
    // `addTo` may be null; both it and `survey` must outlive the report.
    FindReport(const Survey &survey, bool json, FindOrigin origin, NamesAppender *addTo);
    // Closes the JSON array, as finish() does, should a failure end the run before it.
    ~FindReport() { finish(); }
    FindReport(const FindReport &) = delete;
    FindReport &operator=(const FindReport &) = delete;

    // A name found for the unknown hash `hash`: printed at once and flushed (a line ready for a
    // names list, with scan's place after a tab; or a JSON object), then appended to the list
    // of --add-to, so that whatever stops the run later, the find is printed. Throws what
    // NamesAppender::append throws.
    void find(std::string_view name, std::uint32_t hash, const FoundIn *where = nullptr);
    // Ends the output: the JSON array is closed even when no find came, or the run was stopped.
    void finish();

private:
    void printJson(std::string_view name, std::uint32_t hash, const FoundIn *where);

    const Survey &m_survey;
    const bool m_json;
    const FindOrigin m_origin;
    NamesAppender *const m_addTo;
    bool m_first = true;
    bool m_finished = false;
};

// The expected chance finds as a text for people: "less than 0.01", "0.37", "12", "1,038".
std::string ChanceText(double chance);

// 1000000 as "1,000,000".
std::string Grouped(std::uint64_t value);
// The same followed by the word that fits the count: "1 candidate", "1,000 candidates".
std::string GroupedCount(std::uint64_t value, const char *one, const char *many);

}  // namespace brimvale::cli

namespace brimvale::cli {

// Tells `counted` (what the run will try: "N candidates, K unknown hashes") on standard error
// with the chance finds it can expect, and warns when they come to 1 or more. Throws
// std::runtime_error, after the telling, when they are above `maxChance`.
void TellChance(const std::string &counted, double chance, std::optional<double> maxChance);

// The list of --add-to, opened for the finds of a run over `survey`; nothing without --add-to.
std::unique_ptr<NamesAppender> OpenAddTo(const std::optional<std::string> &path, const Survey &survey);

}  // namespace brimvale::cli
