// The completions of bash, zsh and fish for vfsunpack, made from the parser's own table of
// commands and options, so that they never drift from what the program takes.
#pragma once

#include <string>

namespace brimvale::cli {

// The script for `shell` ("bash", "zsh" or "fish"). Throws UsageError for another shell.
std::string CompletionScript(const std::string &shell);

}  // namespace brimvale::cli
