// A text file read line by line after the names list's rules (see line_split.h), in bounded
// memory: the file passes through a buffer of 1 MiB, which grows only for a line longer than it.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "platform.h"

namespace brimvale {

struct LinesRead {
    // The line (from 1) on which a NUL ended the text, when the reading got that far.
    std::optional<std::size_t> nulLine;
    // False when onLine asked to stop.
    bool toTheEnd = true;
};

// Reads `file` from its position to its end, or to a NUL, whatever size it reports (a pipe
// reports none), and calls onLine(const char *line) for each line in order, NUL-terminated; when
// it returns false, the reading stops. A line stays valid until beforeMove() is called, which
// comes before the buffer that holds it is reused, so that a caller may work on several lines at
// once. Throws Failure "Stream read error" when a read fails.
LinesRead ReadLines(platform::File &file, const std::function<bool(const char *)> &onLine,
                    const std::function<void()> &beforeMove = {});

}  // namespace brimvale
