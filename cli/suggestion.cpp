#include "suggestion.h"

#include <algorithm>
#include <cstddef>

namespace brimvale::cli {

namespace {

// Longer words than this are no typing slip worth measuring; it also bounds the work.
constexpr std::size_t kLongestCompared = 64;

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`.
std::size_t EditDistance(const std::string &a, const std::string &b)
{
    const std::size_t rows = a.size() + 1;
    const std::size_t columns = b.size() + 1;
    std::vector<std::size_t> d(rows * columns);
    for (std::size_t i = 0; i < rows; ++i)
        d[i * columns] = i;
    for (std::size_t j = 0; j < columns; ++j)
        d[j] = j;
    for (std::size_t i = 1; i < rows; ++i) {
        for (std::size_t j = 1; j < columns; ++j) {
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            std::size_t best = std::min({d[(i - 1) * columns + j] + 1, d[i * columns + j - 1] + 1,
                                         d[(i - 1) * columns + j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                best = std::min(best, d[(i - 2) * columns + j - 2] + 1);
            d[i * columns + j] = best;
        }
    }
    return d[rows * columns - 1];
}

// The words' own characters, without the dashes of an option: "--nam" is three letters typed.
std::size_t Letters(const std::string &word)
{
    return word.size() - std::min(word.find_first_not_of('-'), word.size());
}

}  // namespace

std::optional<std::string> NearestWord(const std::string &typed, const std::vector<std::string> &known)
{
    if (typed.size() > kLongestCompared || Letters(typed) == 0)
        return std::nullopt;
    // One slip in a short word, two from six letters on: more would suggest about anything.
    const std::size_t most = Letters(typed) < 6 ? 1 : 2;
    std::optional<std::string> nearest;
    std::size_t nearestDistance = most + 1;
    bool tied = false;
    for (const std::string &word : known) {
        const std::size_t distance = EditDistance(typed, word);
        if (distance < nearestDistance) {
            nearest = word;
            nearestDistance = distance;
            tied = false;
        } else if (distance == nearestDistance) {
            tied = true;
        }
    }
    if (nearest && !tied)
        return nearest;
    std::optional<std::string> begun;
    for (const std::string &word : known) {
        if (word.size() > typed.size() && word.compare(0, typed.size(), typed) == 0) {
            if (begun)
                return std::nullopt;
            begun = word;
        }
    }
    return begun;
}

}  // namespace brimvale::cli
