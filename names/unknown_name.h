// The name of an entry that no line of the names list has: "__Unknown/" and its hash. Listing
// and extraction show it, and pack reads the hash back from a file extracted under it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brimvale {

// The folder that unknown entries are extracted into.
inline constexpr std::string_view kUnknownFolder = "__Unknown";

// "__Unknown/" and the hash as 8 upper-case hex digits.
std::string UnknownName(std::uint32_t hash);

// The hash that UnknownName wrote, from the name's two parts: the folder, exactly "__Unknown",
// and exactly 8 hex digits of either case (a tool that lowers names keeps the hash). Nothing
// for anything else, which pack then hashes as the path it is.
std::optional<std::uint32_t> ParseUnknownName(std::string_view folder, std::string_view file);

// The same from the whole name, its parts split at the first '/'.
std::optional<std::uint32_t> ParseUnknownName(std::string_view name);

}  // namespace brimvale
