// The known file names, one a line, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "line_reader.h"
#include "platform.h"

namespace brimvale {

class NameList {
public:
    // Splits `text` into lines: a line ends at CR, at LF or at CR LF (LF CR is two ends); a NUL
    // ends the text; the last line counts without a line end, and a final line end adds no empty
    // line. Nothing is trimmed.
    static NameList FromText(std::string_view text);
    // Loads a names file whole. Throws Failure "Cannot open file" (full path, system text) when it
    // cannot be opened, and as Load does.
    static NameList LoadFromFile(const std::string &path);
    // Reads `file` from its position to its end, whatever size it reports (a pipe reports none),
    // and splits it as FromText does; a NUL ends the reading as soon as it comes. Lines longer
    // than `longestLine` are left out of the list (see longLines()), though read. Throws Failure
    // "Stream read error" when a read fails, and platform::ReadStopped when a stop cuts a wait for
    // input short.
    static NameList Load(platform::File &file, std::size_t longestLine = SIZE_MAX);

    std::size_t count() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Line `index`. Throws Failure "List index out of bounds (index)" outside 0 .. count - 1.
    std::string_view at(long long index) const;
    // Line `index`, unchecked.
    std::string_view operator[](std::size_t index) const { return c_str(index); }
    // Line `index` as NUL-terminated text, unchecked.
    const char *c_str(std::size_t index) const { return m_text.data() + starts()[index]; }
    // The line (from 1) on which a NUL ended the text, when one did: the lines after it are not
    // in the list, which a front end may want to say.
    std::optional<std::size_t> nulLine() const
    {
        return m_nulLine != 0 ? std::optional<std::size_t>(m_nulLine) : std::nullopt;
    }
    // How many lines Load left out for their length, and the first of them (from 1): 0 for none.
    std::size_t longLines() const { return m_longLines; }
    std::size_t firstLongLine() const { return m_firstLongLine; }

private:
    // Splits the first `length` bytes of m_text, which has room for one more, leaving out the
    // lines longer than `longestLine`.
    void split(std::size_t length, std::size_t longestLine = SIZE_MAX);
    std::size_t *starts() const { return reinterpret_cast<std::size_t *>(m_starts.data()); }

    // One text holds every line, each ended by a NUL in place of its line end, and the lines are
    // the places where they start: a million names cost one block for their bytes and one for
    // their places, filled once, never cleared first.
    platform::LargeBlock m_text;
    platform::LargeBlock m_starts;
    std::size_t m_count = 0;
    std::size_t m_nulLine = 0;  // 0: no NUL
    std::size_t m_longLines = 0;
    std::size_t m_firstLongLine = 0;
};

// The lines of `list` as a feed; the list must outlive it.
LineFeed FeedOf(const NameList &list);

// Where the programs' own names list lies: Projects/FileNames.list in `programFolder` (which ends
// with a separator), with the system's separator. Both the window program and vfsunpack read it.
std::string ProgramNamesListPath(const std::string &programFolder);

}  // namespace brimvale
