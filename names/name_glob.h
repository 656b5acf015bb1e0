// Patterns over entry names, as `extract --only` takes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace brimvale {

// True when `name` fits `pattern`. In a pattern, `*` stands for any run of bytes within one
// folder part, `?` for one byte that is no separator, `**` for any run of bytes across folders
// (and `**/` for none at all, so that `a/**/b` fits `a/b`); every other byte stands for itself.
// `/` and `\` both separate folders, in the pattern and in the name alike, as they do in entry
// names. Bytes are compared as they are: no folding of case. Time grows with the product of the
// two lengths at most, whatever the pattern.
bool GlobMatches(std::string_view pattern, std::string_view name);

// True when `name` fits one of `patterns`.
bool AnyGlobMatches(const std::vector<std::string> &patterns, std::string_view name);

}  // namespace brimvale
