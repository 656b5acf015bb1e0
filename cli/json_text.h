#pragma once

#include <string>

namespace brimvale::cli {

// `text` as a JSON string literal, quotes included. Names are 8-bit text: valid UTF-8 passes
// through; any other byte is written as the code point of the same value (\u0080 to \u00FF),
// so the output is always valid JSON.
std::string JsonString(const std::string &text);

}  // namespace brimvale::cli
