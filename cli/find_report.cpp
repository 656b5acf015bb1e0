/*
 * Passes finds on to the user and, when asked, to a names list, and words the figures that go with
 * them. A FindReport takes each find through find, which prints it and then appends it; m_first
 * carries the state of the JSON array from one find to the next until finish closes it. TellChance
 * and OpenAddTo stand apart from the class: one tells or refuses a run by its expected chance
 * finds, the other makes the appender that a report can be given.
 */
#include "find_report.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "json_text.h"
#include "messages.h"
#include "terminal_text.h"

namespace brimvale::cli {

FindReport::FindReport(const Survey &survey, bool json, FindOrigin origin, NamesAppender *addTo)
    : m_survey(survey), m_json(json), m_origin(std::move(origin)), m_addTo(addTo)
{
}

void FindReport::find(std::string_view name, std::uint32_t hash, const FoundIn *where)
{
    if (m_json) {
        printJson(name, hash, where);
    } else if (where == nullptr) {
        PrintFind(name);
    } else {
        // After the name come tab-separated fields: the entry alone for one archive, or the
        // archive's path and then the entry when there are several.
        std::string after(1, '\t');
        if (m_survey.several()) {
            after += TerminalText(m_survey.archives[where->archive].path);
            after += '\t';
        }
        after += TerminalText(where->entry);
        PrintFind(name, after);
    }
    // Cleared only after printing, because printJson reads it to choose between the opening
    // bracket and a comma.
    m_first = false;
    if (m_addTo != nullptr && !m_addTo->append(name)) {
        PrintWarning("the find \"" + TerminalText(name) +
                     "\" holds a line end or a NUL byte, which no line of a names list can hold; it was not added");
    }
}

void FindReport::printJson(std::string_view name, std::uint32_t hash, const FoundIn *where)
{
    std::string object = "  {\"name\": " + JsonString(std::string(name)) + ", \"hash\": " + std::to_string(hash) +
                         ", \"method\": \"" + m_origin.method + "\"";
    if (m_origin.pattern)
        object += ", \"template\": " + JsonString(*m_origin.pattern);
    if (m_origin.chanceTold) {
        // Stays "null" when the chance is to be told but is not known; with chanceTold false the
        // key is left out altogether.
        char chance[32] = "null";
        if (m_origin.chance)
            std::snprintf(chance, sizeof chance, "%.6g", *m_origin.chance);
        object += ", \"chance\": ";
        object += chance;
    }
    // "archives" lists all that hold the hash, while "archive" further down is the one whose bytes
    // held the text.
    if (m_survey.several()) {
        object += ", \"archives\": [";
        bool firstArchive = true;
        for (const std::size_t holding : m_survey.archivesWith(hash)) {
            object += (firstArchive ? "" : ", ") + JsonString(m_survey.archives[holding].path);
            firstArchive = false;
        }
        object += "]";
    }
    if (where != nullptr) {
        if (m_survey.several())
            object += ", \"archive\": " + JsonString(m_survey.archives[where->archive].path);
        object += ", \"entry\": " + JsonString(where->entry) + ", \"at\": " + std::to_string(where->at) +
                  ", \"encoding\": \"" + (where->encoding == TextEncoding::Bytes ? "8-bit" : "UTF-16LE") + "\"";
    }
    object += "}";
    // The object is left without a line end, since the next find begins with the comma and finish
    // with the line break. Two finds give "[", the first object, a comma on a line of its own, the
    // second object and "]".
    std::printf("%s\n%s", m_first ? "[" : ",", object.c_str());
    std::fflush(stdout);
}

void FindReport::finish()
{
    // The destructor calls this again after an explicit call, and a second closing bracket would
    // spoil the JSON.
    if (m_finished)
        return;
    m_finished = true;
    if (m_json)
        std::printf(m_first ? "[]\n" : "\n]\n");
    std::fflush(stdout);
}

std::string GroupedCount(std::uint64_t value, const char *one, const char *many)
{
    return Grouped(value) + " " + (value == 1 ? one : many);
}

std::string Grouped(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits still to come are a multiple of three: in 1038 that is
        // before the 0, with three left, giving "1,038". The test on i keeps one from leading a
        // number such as 100.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string ChanceText(double chance)
{
    // Three scales: 0.004 is "less than 0.01", 0.37 keeps two decimals, and from 10 up the number
    // is rounded and grouped, so 12.4 is "12".
    if (chance < 0.01)
        return "less than 0.01";
    char text[32];
    if (chance < 10) {
        std::snprintf(text, sizeof text, "%.2f", chance);
        return text;
    }
    return Grouped(static_cast<std::uint64_t>(std::llround(chance)));
}

}  // namespace brimvale::cli

namespace brimvale::cli {

void TellChance(const std::string &counted, double chance, std::optional<double> maxChance)
{
    // Standard output is buffered apart from standard error, so it is flushed first to keep the
    // two in order on a shared terminal.
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s; chance finds expected: %s\n", counted.c_str(), ChanceText(chance).c_str());
    // A chance equal to the limit passes; only one above it throws, and then the warning below is
    // not reached.
    if (maxChance && chance > *maxChance) {
        char limit[32];
        std::snprintf(limit, sizeof limit, "%g", *maxChance);
        throw std::runtime_error(ChanceText(chance) + " finds are expected by chance, more than --max-chance " + limit +
                                 " allows; fewer candidates, or a --part of them, expect fewer");
    }
    // As told: 0.999 is told as "1.00", and one chance find is what to expect of it.
    if (std::round(chance * 100) >= 100) {
        PrintWarning(ChanceText(chance) +
                     " of the finds may be chance: texts that merely share the hash of an unknown entry. Check the "
                     "finds before keeping them; --max-chance refuses such runs");
    }
}

std::unique_ptr<NamesAppender> OpenAddTo(const std::optional<std::string> &path, const Survey &survey)
{
    if (!path)
        return nullptr;
    std::vector<platform::FileIdentity> archives;
    for (const SurveyedArchive &surveyed : survey.archives) {
        // An archive whose identity cannot be had is left out of the list, and the run goes on.
        if (const std::optional<platform::FileIdentity> identity = surveyed.archive.file.identity())
            archives.push_back(*identity);
    }
    return std::make_unique<NamesAppender>(*path, survey.hashes(), archives);
}

}  // namespace brimvale::cli
