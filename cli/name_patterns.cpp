#include "name_patterns.h"

#include <utility>

#include "name_glob.h"

namespace brimvale::cli {

namespace {

// Only ASCII letters are folded: names are bytes in whatever code page the game used, and the
// meaning of the others is not known.
std::string Folded(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace

NamePatterns::NamePatterns(std::vector<std::string> patterns, bool ignoreCase, bool exact)
    : m_given(std::move(patterns)), m_used(m_given.size(), false), m_ignoreCase(ignoreCase), m_exact(exact)
{
    for (const std::string &pattern : m_given)
        m_patterns.push_back(ignoreCase ? Folded(pattern) : pattern);
}

bool NamePatterns::fits(const std::string &name)
{
    const std::string compared = m_ignoreCase ? Folded(name) : name;
    bool any = false;
    for (std::size_t i = 0; i < m_patterns.size(); ++i) {
        if ((m_exact && m_patterns[i] == compared) || GlobMatches(m_patterns[i], compared))
            any = m_used[i] = true;
    }
    return any;
}

std::vector<std::string> NamePatterns::unused() const
{
    std::vector<std::string> unused;
    for (std::size_t i = 0; i < m_given.size(); ++i) {
        if (!m_used[i])
            unused.push_back(m_given[i]);
    }
    return unused;
}

}  // namespace brimvale::cli
