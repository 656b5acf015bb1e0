#include "line_reader.h"

#include <cstring>
#include <memory>

#include "line_split.h"
#include "failure.h"

namespace brimvale {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

}  // namespace

LinesRead ReadLines(platform::File &file, const std::function<bool(const char *)> &onLine,
                    const std::function<void()> &beforeMove)
{
    LinesRead result;
    std::size_t linesSplit = 0;
    const auto counted = [&](const char *line) {
        ++linesSplit;
        return onLine(line);
    };
    // Whole lines are split off the buffer; a line that may go on in the next piece moves to the
    // front and waits for it. A line longer than the buffer makes it grow.
    std::size_t capacity = kReadSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity + 1);
    std::size_t held = 0;
    for (;;) {
        const std::size_t room = capacity - held;
        const std::size_t n = file.read(buffer.get() + held, room);
        if (file.readFailed())
            throw Failure::StreamRead();
        std::size_t length = held + n;
        // A pipe may hand over less than was asked only at its end: File::read goes on until then.
        bool textEnds = n < room;
        // A NUL ends the text. Only the bytes just read are searched: those held were searched
        // with the read that brought them.
        std::optional<char> beforeNul;  // the byte before it, before line ends become NULs
        if (const void *nul = std::memchr(buffer.get() + held, '\0', n)) {
            length = static_cast<std::size_t>(static_cast<const char *>(nul) - buffer.get());
            textEnds = true;
            // First in the buffer, it follows a line end of the last read or starts the file.
            beforeNul = length > 0 ? buffer[length - 1] : '\0';
        }
        char *const end = buffer.get() + length;
        *end = '\0';
        const char *const rest = SplitLines(buffer.get(), end, textEnds, counted);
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
        std::memmove(buffer.get(), rest, held);
        if (held == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity * 2 + 1);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
            capacity *= 2;
        }
    }
    return result;
}

}  // namespace brimvale
