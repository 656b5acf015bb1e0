#include "name_subset.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "hashlib/name_hash.h"
#include "line_split.h"
#include "platform/failure.h"
#include "platform/platform.h"

namespace brimvale {

namespace {

constexpr std::size_t kReadSize = std::size_t{1} << 20;

}  // namespace

NameSubset LoadNameSubset(const std::string &path, const std::vector<std::uint32_t> &hashes)
{
    platform::File file = platform::File::OpenForReading(path);
    return LoadNameSubset(file, hashes);
}

NameSubset LoadNameSubset(platform::File &file, const std::vector<std::uint32_t> &hashes)
{
    NameSubset subset;
    subset.wanted = hashes;
    std::sort(subset.wanted.begin(), subset.wanted.end());
    subset.wanted.erase(std::unique(subset.wanted.begin(), subset.wanted.end()), subset.wanted.end());
    const std::size_t distinct = subset.wanted.size();
    // Looking up every line by binary search would cost a dozen misses a line; a table costs one.
    HashIndex wanted = HashIndex::OfHashes(subset.wanted.data(), distinct);
    std::vector<bool> found(distinct, false);
    std::size_t foundCount = 0;
    // The lines kept, each followed by an LF, in file order: the subset's own names list.
    std::string kept;
    kept.reserve(distinct * 48);

    // Lines are hashed a few at a time and the slots they look up fetched ahead, so that the
    // cache misses of the lookups overlap instead of queueing behind each other.
    constexpr std::size_t kBatch = 16;
    const char *batch[kBatch];
    std::uint32_t batchHashes[kBatch];
    std::size_t batched = 0;
    std::size_t linesSplit = 0;
    const auto lookUpBatch = [&] {
        for (std::size_t k = 0; k < batched; ++k) {
            batchHashes[k] = HashName(batch[k]);
            wanted.prefetch(batchHashes[k]);
        }
        for (std::size_t k = 0; k < batched && foundCount < distinct; ++k) {
            const auto place = wanted.find(batchHashes[k]);
            if (place && !found[*place]) {
                found[*place] = true;
                ++foundCount;
                kept += batch[k];
                kept += '\n';
            }
        }
        batched = 0;
    };
    const auto keepIfWanted = [&](const char *line) {
        ++linesSplit;
        batch[batched++] = line;
        if (batched == kBatch)
            lookUpBatch();
        // Once every hash has its line, no later line can change an answer.
        return foundCount < distinct;
    };

    // Whole lines are split off the buffer; a line that may go on in the next piece moves to the
    // front and waits for it. A line longer than the buffer makes it grow.
    std::size_t capacity = kReadSize;
    auto buffer = std::make_unique_for_overwrite<char[]>(capacity + 1);
    std::size_t held = 0;
    while (foundCount < distinct) {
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
        const char *const rest = SplitLines(buffer.get(), end, textEnds, keepIfWanted);
        lookUpBatch();  // before the lines it points at move
        if (beforeNul && rest != nullptr)
            subset.nulLine = LineOfNul(linesSplit, *beforeNul);
        if (textEnds || rest == nullptr)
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

    // What only the reading needed goes before the list is made, so that the most memory held
    // at once is little more than the lines kept.
    buffer.reset();
    wanted = HashIndex();
    subset.list = NameList::FromText(kept);
    std::string().swap(kept);
    subset.index = BuildHashIndex(subset.list);
    return subset;
}

}  // namespace brimvale
