// The fuzz input of the archive target: two bytes giving the length of a names list (little-
// endian), that many bytes of names, then the archive's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace brimvale::fuzz {

struct ArchiveCase {
    std::string names;
    std::string archive;
};

inline ArchiveCase SplitInput(const std::uint8_t *data, std::size_t size)
{
    ArchiveCase input;
    if (size < 2) {
        input.archive.assign(reinterpret_cast<const char *>(data), size);
        return input;
    }
    std::size_t namesLength = static_cast<std::size_t>(data[0]) | (static_cast<std::size_t>(data[1]) << 8);
    if (namesLength > size - 2)
        namesLength = size - 2;
    input.names.assign(reinterpret_cast<const char *>(data + 2), namesLength);
    input.archive.assign(reinterpret_cast<const char *>(data + 2 + namesLength), size - 2 - namesLength);
    return input;
}

inline std::string JoinInput(const std::string &names, const std::string &archive)
{
    std::string out;
    out += static_cast<char>(names.size() & 0xFF);
    out += static_cast<char>((names.size() >> 8) & 0xFF);
    return out + names + archive;
}

}  // namespace brimvale::fuzz
