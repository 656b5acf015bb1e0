// Counts and sizes as people read them.
#pragma once

#include <cstdint>
#include <string>

namespace brimvale::cli {

// "1 entry", "2 entries": the count and the word that fits it.
std::string Counted(std::uint64_t count, const char *one, const char *many);

// A size for a summary line: exact below 1 KiB ("1 byte", "900 bytes"), else as HumanSize
// gives it ("887 MiB").
std::string SummarySize(std::uint64_t bytes);

// A size in binary units, to three figures at most: "0 B", "900 B", "1.5 KiB", "887 MiB",
// "4.0 GiB". Exact byte counts belong in JSON, never this.
std::string HumanSize(std::uint64_t bytes);

}  // namespace brimvale::cli
