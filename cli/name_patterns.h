// The GLOBs of a command (extract --only, list's GLOBs, cat's NAMEs), each remembered once it
// fits a name, so that one that fits none can be told.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brimvale::cli {

class NamePatterns {
public:
    // `exact`: each pattern also takes the name it spells, whatever glob characters it holds.
    // `ignoreCase`: the letters A-Z and a-z are one.
    NamePatterns(std::vector<std::string> patterns, bool ignoreCase, bool exact = false);

    bool empty() const { return m_patterns.empty(); }
    // True when `name` fits one of the patterns; each that fits is remembered.
    bool fits(const std::string &name);
    // The patterns, as given, that have fitted no name so far.
    std::vector<std::string> unused() const;

private:
    std::vector<std::string> m_given;
    std::vector<std::string> m_patterns;  // folded when case is ignored
    std::vector<bool> m_used;
    bool m_ignoreCase;
    bool m_exact;
};

}  // namespace brimvale::cli
