/*
 * Turns a hash into the placeholder name of an entry and such a name back into its hash. The
 * parser of a whole name only splits it; the one that takes two parts does the checking.
 */
#include "unknown_name.h"

#include "hash_text.h"

namespace brimvale {

std::string UnknownName(std::uint32_t hash)
{
    std::string name(kUnknownFolder);
    name += '/';
    name += HashText(hash);
    return name;
}

std::optional<std::uint32_t> ParseUnknownName(std::string_view folder, std::string_view file)
{
    if (folder != kUnknownFolder || file.size() != 8)
        return std::nullopt;
    std::uint32_t hash = 0;
    for (const char c : file) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else
            return std::nullopt;
        // Earlier digits move up four bits, so "0000001F" gives 1 and then 0x1F. Eight digits fill
        // the 32 bits exactly, and none is shifted out.
        hash = (hash << 4) | digit;
    }
    return hash;
}

std::optional<std::uint32_t> ParseUnknownName(std::string_view name)
{
    const std::size_t slash = name.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    // A further '/' stays in the second part, where it is refused as no hex digit.
    return ParseUnknownName(name.substr(0, slash), name.substr(slash + 1));
}

}  // namespace brimvale
