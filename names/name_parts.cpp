/*
 * Cuts the names of several lists into pieces and gives back the pieces of each kind as a list
 * without repeats. Both functions walk the lists in order and hand slices of each line to
 * DistinctTexts, which joins the first appearances into one text of lines. FromText copies that
 * text, so the results hold nothing of the lists they came from.
 */
#include "name_parts.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace brimvale {

namespace {

// Texts taken once each, in the order first seen, for a NameList: lines come from lines, so
// none holds a line end or a NUL, and each is followed by an LF.
class DistinctTexts {
public:
    void add(std::string_view text)
    {
        // The set only tells whether a text was seen; the order lies in m_lines, so a repeat must
        // leave before the append.
        if (!m_seen.insert(std::string(text)).second)
            return;
        m_lines.append(text);
        // An empty text gets its LF too, and so becomes an empty line that FromText counts.
        m_lines += '\n';
    }
    NameList list() const { return NameList::FromText(m_lines); }

private:
    std::unordered_set<std::string> m_seen;
    std::string m_lines;
};

bool IsSeparator(char c)
{
    return c == '/' || c == '\\';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool EndsWord(char c)
{
    return IsSeparator(c) || c == '_' || c == '-' || c == '.' || IsDigit(c);
}

}  // namespace

NameParts SplitNames(const std::vector<const NameList *> &names)
{
    DistinctTexts folders, baseNames, extensions;
    for (const NameList *list : names) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            const std::string_view name = (*list)[i];
            if (name.empty())
                continue;
            std::size_t fileStart = name.size();
            while (fileStart > 0 && !IsSeparator(name[fileStart - 1]))
                --fileStart;
            folders.add(name.substr(0, fileStart));
            const std::string_view file = name.substr(fileStart);
            if (file.empty())
                continue;
            const std::size_t dot = file.rfind('.');
            // ".cfg" is all base name, while "a.tar.gz" gives "a.tar" and ".gz".
            const std::size_t extensionStart = dot == std::string_view::npos || dot == 0 ? file.size() : dot;
            baseNames.add(file.substr(0, extensionStart));
            extensions.add(file.substr(extensionStart));
        }
    }
    return NameParts{folders.list(), baseNames.list(), extensions.list()};
}

NameList WordsOfNames(const std::vector<const NameList *> &names)
{
    DistinctTexts words;
    for (const NameList *list : names) {
        for (std::size_t i = 0; i < list->count(); ++i) {
            const std::string_view name = (*list)[i];
            std::size_t start = 0;
            // k goes one past the last byte, so that a word reaching the end of the name is closed
            // too.
            for (std::size_t k = 0; k <= name.size(); ++k) {
                if (k < name.size() && !EndsWord(name[k]))
                    continue;
                if (k > start)
                    words.add(name.substr(start, k - start));
                start = k + 1;
            }
        }
    }
    return words.list();
}

}  // namespace brimvale
