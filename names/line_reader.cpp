#include "line_reader.h"

#include <cstring>
#include <memory>

#include "line_split.h"
#include "failure.h"

namespace brimvale {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

// True when a line ends in the `count` bytes at `bytes`, or with the CR just before them.
bool LineEndIn(const char *bytes, std::size_t count, bool afterCr)
{
    return afterCr || std::memchr(bytes, '\n', count) != nullptr || std::memchr(bytes, '\r', count) != nullptr;
}

}  // namespace

LinesRead ReadLines(platform::File &file, const std::function<bool(const char *)> &onLine,
                    const std::function<void()> &beforeMove, std::size_t longestLine)
{
    LinesRead result;
    std::size_t linesSplit = 0;
    // The line at the front of the buffer is one too long to hand over: only its first byte is
    // kept in its place, so that the split still finds where it ends.
    bool passingOver = false;
    const auto take = [&](const char *line, std::size_t length) {
        ++linesSplit;
        if (passingOver || length > longestLine) {
            passingOver = false;
            if (result.longLines++ == 0)
                result.firstLongLine = linesSplit;
            return true;
        }
        return onLine(line);
    };
    // Whole lines are split off the buffer; a line that may go on in the next piece moves to the
    // front and waits for it. A line longer than the buffer makes it grow, up to the bound.
    std::size_t capacity = kReadSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity + 1);
    std::size_t held = 0;
    for (;;) {
        const std::size_t n = file.readSome(buffer.get() + held, capacity - held);
        if (file.readStopped())
            throw platform::ReadStopped();
        if (file.readFailed())
            throw Failure::StreamRead();
        std::size_t length = held + n;
        bool textEnds = n == 0;
        // A NUL ends the text, as soon as it comes. Only the bytes just read are searched: those
        // held were searched with the read that brought them.
        std::optional<char> beforeNul;  // the byte before it, before line ends become NULs
        if (const void *nul = std::memchr(buffer.get() + held, '\0', n)) {
            length = static_cast<std::size_t>(static_cast<const char *>(nul) - buffer.get());
            textEnds = true;
            // First in the buffer, it follows a line end of the last read or starts the file.
            beforeNul = length > 0 ? buffer[length - 1] : '\0';
        }
        // A pipe may hand a long line over a little at a time: the split waits for its end, so
        // that what is held is not searched again with every piece.
        if (!textEnds && length < capacity &&
            !LineEndIn(buffer.get() + held, n, held > 0 && buffer[held - 1] == '\r')) {
            held = length;
            continue;
        }
        char *const end = buffer.get() + length;
        *end = '\0';
        const char *const rest = SplitLines(buffer.get(), end, textEnds, take);
        if (beforeMove)
            beforeMove();
        if (rest == nullptr) {
            result.toTheEnd = false;
            break;
        }
        if (beforeNul)
            result.nulLine = LineOfNul(linesSplit, *beforeNul);
        if (textEnds)
            break;
        held = static_cast<std::size_t>(end - rest);
        if (rest != buffer.get())
            std::memmove(buffer.get(), rest, held);
        if (held < capacity)
            continue;
        // One line fills the buffer. A CR at its end may be its line end, waiting for an LF.
        const bool crLast = buffer[held - 1] == '\r';
        if (held - (crLast ? 1 : 0) > longestLine) {
            passingOver = true;
            held = 1;
            if (crLast)
                buffer[held++] = '\r';
            continue;
        }
        const bool boundNear = longestLine >= capacity && longestLine - capacity + 2 < capacity;
        const std::size_t larger = boundNear ? longestLine + 2 : capacity * 2;
        auto grown = std::make_unique_for_overwrite<char[]>(larger + 1);
        std::memcpy(grown.get(), buffer.get(), held);
        buffer = std::move(grown);
        capacity = larger;
    }
    return result;
}

}  // namespace brimvale
