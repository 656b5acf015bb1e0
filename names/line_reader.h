// A text file read line by line after the names list's rules (see line_split.h), in bounded
// memory: the file passes through a buffer of 1 MiB, and a line longer than the bound asked for
// is passed over as it comes, never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform.h"

namespace brimvale {

// Longer than any path that Linux or Windows takes (4,096 bytes; 32,767 characters), so that a
// line of a names list beyond it can name no file, and the same on both: the bound the command
// line reads its lists with, which keeps a list of one endless line from filling the memory.
inline constexpr std::size_t kLongestListLine = std::size_t{1} << 20;

// A list to be read once, line by line: it calls onLine(line) for each line in order,
// NUL-terminated and valid during the call, until onLine returns false or the list ends.
using LineFeed = std::function<void(const std::function<bool(const char *)> &onLine)>;

struct LinesRead {
    // The line (from 1) on which a NUL ended the text, when the reading got that far.
    std::optional<std::size_t> nulLine;
    // False when onLine asked to stop.
    bool toTheEnd = true;
    // Lines passed over for being longer than the bound, and the first of them (from 1).
    std::size_t longLines = 0;
    std::optional<std::size_t> firstLongLine;
};

// Reads `file` from its position to its end, or to a NUL, whatever size it reports (a pipe
// reports none), and calls onLine(const char *line) for each line in order, NUL-terminated; when
// it returns false, the reading stops. Lines of more than `longestLine` bytes are counted, not
// handed over. The lines of a pipe or a terminal are handed over as soon as they have come. A
// line stays valid until beforeMove() is called, which comes before the buffer that holds it is
// reused, so that a caller may work on several lines at once. Throws Failure "Stream read error"
// when a read fails, and platform::ReadStopped when a stop cuts a wait for input short.
LinesRead ReadLines(platform::File &file, const std::function<bool(const char *)> &onLine,
                    const std::function<void()> &beforeMove, std::size_t longestLine);

}  // namespace brimvale
