// The known file names, one a line, in file order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

class NameList {
public:
    // Splits `text` into lines: a line ends at CR, at LF or at CR LF (LF CR is two ends); a NUL
    // ends the text; the last line counts without a line end, and a final line end adds no empty
    // line. Nothing is trimmed.
    static NameList FromText(std::string text);
    // Loads a names file whole. Throws Failure "Cannot open file" (full path, system text) when it
    // cannot be opened.
    static NameList LoadFromFile(const std::string &path);

    std::size_t count() const { return m_starts.size(); }
    bool empty() const { return m_starts.empty(); }
    // Line `index`. Throws Failure "List index out of bounds (index)" outside 0 .. count - 1.
    std::string_view at(long long index) const;
    // Line `index`, unchecked.
    std::string_view operator[](std::size_t index) const { return c_str(index); }
    // Line `index` as NUL-terminated text, unchecked.
    const char *c_str(std::size_t index) const { return m_text.data() + m_starts[index]; }

private:
    // One text holds every line, each ended by a NUL in place of its line end, and the lines are
    // the places where they start: a million names cost one allocation for their bytes and one
    // for their places. (Places, not pointers: moving a short string moves its bytes.)
    std::string m_text;
    std::vector<std::size_t> m_starts;
};

}  // namespace brimvale
