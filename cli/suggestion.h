// "Did you mean ...?" for a mistyped command or option.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace brimvale::cli {

// The one of `known` that `typed` was most likely meant to be: the nearest by edit distance (a
// swap of two neighbouring characters counts as one edit) when it is close for the word's length,
// else the only one that `typed` begins. Nothing when none is close or two are equally close.
std::optional<std::string> NearestWord(const std::string &typed, const std::vector<std::string> &known);

}  // namespace brimvale::cli
