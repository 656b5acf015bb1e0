#include "name_subset.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "name_hash.h"
#include "line_reader.h"
#include "failure.h"
#include "platform.h"

namespace brimvale {

NameSubset LoadNameSubset(const std::string &path, const std::vector<std::uint32_t> &hashes,
                          std::size_t longestLine)
{
    platform::File file = platform::File::OpenForReading(path);
    return LoadNameSubset(file, hashes, longestLine);
}

NameSubset LoadNameSubset(platform::File &file, const std::vector<std::uint32_t> &hashes, std::size_t longestLine)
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
        batch[batched++] = line;
        if (batched == kBatch)
            lookUpBatch();
        // Once every hash has its line, no later line can change an answer.
        return foundCount < distinct;
    };
    if (foundCount < distinct) {
        const LinesRead read = ReadLines(file, keepIfWanted, lookUpBatch, longestLine);
        subset.nulLine = read.nulLine;
        subset.longLines = read.longLines;
        subset.firstLongLine = read.firstLongLine;
    }

    // What only the reading needed goes before the list is made, so that the most memory held
    // at once is little more than the lines kept.
    wanted = HashIndex();
    subset.list = NameList::FromText(kept);
    std::string().swap(kept);
    subset.index = BuildHashIndex(subset.list);
    return subset;
}

}  // namespace brimvale
