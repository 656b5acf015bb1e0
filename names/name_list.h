// The known file names, one a line, in file order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace brimvale {

class NameList {
public:
    // Splits `text` into lines: a line ends at CR, at LF or at CR LF (LF CR is two ends); a NUL
    // ends the text; the last line counts without a line end, and a final line end adds no empty
    // line. Nothing is trimmed.
    static NameList FromText(std::string_view text);
    // Loads a names file whole. Throws Failure "Cannot open file" (full path, system text) when it
    // cannot be opened.
    static NameList LoadFromFile(const std::string &path);

    std::size_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Line `index`. Throws Failure "List index out of bounds (index)" outside 0 .. count - 1.
    std::string_view at(long long index) const;
    // Line `index`, unchecked.
    std::string_view operator[](std::size_t index) const { return c_str(index); }
    // Line `index` as NUL-terminated text, unchecked.
    const char *c_str(std::size_t index) const { return m_text.data() + starts()[index]; }

private:
    // Splits the first `length` bytes of m_text, which has room for one more.
    void split(std::size_t length);
    std::size_t *starts() const { return reinterpret_cast<std::size_t *>(m_starts.data()); }

    // One text holds every line, each ended by a NUL in place of its line end, and the lines are
    // the places where they start: a million names cost one block for their bytes and one for
    // their places, filled once, never cleared first.
    platform::LargeBlock m_text;
    platform::LargeBlock m_starts;
    std::size_t m_count = 0;
};

}  // namespace brimvale
