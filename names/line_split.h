// The line rules of the names list, in one place for a text held whole and for one read a
// piece at a time: a line ends at CR, at LF or at CR LF (LF CR is two ends); the last line
// counts without a line end, and a final line end adds no empty line. Nothing is trimmed.
#pragma once

#include <cstddef>
#include <cstring>

namespace brimvale {

// Splits [begin, end), where *end is a NUL and no NUL comes before it. Each line end becomes a
// NUL, so that every line can go to the hash library as it stands, and onLine(start, length) is
// called for each line in order; when it returns false, splitting stops and nullptr comes back.
// With `textEnds` false, more text may follow `end`: a line that could go on past it (or a CR
// that an LF could follow) is left whole, and where it starts comes back (`end` when there is
// none). With `textEnds` true, `end` comes back.
template <class OnLine> char *SplitLines(char *begin, char *end, bool textEnds, OnLine &&onLine)
{
    // The next CR and the next LF are each looked for only once the split has passed the last
    // one found, so that the text is scanned a fixed number of times however many lines it has.
    const auto next = [end](char *from, char c) {
        char *const found = static_cast<char *>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
        return found != nullptr ? found : end;
    };
    char *nextCr = next(begin, '\r');
    char *nextLf = next(begin, '\n');
    char *p = begin;
    while (p != end) {
        char *const start = p;
        if (nextCr < p)
            nextCr = next(p, '\r');
        if (nextLf < p)
            nextLf = next(p, '\n');
        p = nextCr < nextLf ? nextCr : nextLf;
        if (!textEnds && (p == end || (*p == '\r' && p + 1 == end)))
            return start;
        const auto length = static_cast<std::size_t>(p - start);
        if (p != end) {
            const char lineEnd = *p;
            *p++ = '\0';
            if (lineEnd == '\r' && p != end && *p == '\n')
                *p++ = '\0';
        }
        if (!onLine(start, length))
            return nullptr;
    }
    return end;
}

// The line (from 1) on which a NUL that ends the text stands, given how many lines were split off
// before it (the one it cuts short included) and the byte just before it ('\0' when it is the
// first byte): after a line end, or first, it stands on a line of its own.
inline std::size_t LineOfNul(std::size_t linesSplit, char before)
{
    return before == '\0' || before == '\r' || before == '\n' ? linesSplit + 1 : linesSplit;
}

}  // namespace brimvale
