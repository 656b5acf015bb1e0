// The kind of file an entry holds, told from its first bytes, for entries whose name (and so
// whose extension) nobody knows yet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimvale {

// How many of an entry's first bytes GuessContentType looks at.
inline constexpr std::size_t kContentSampleSize = 512;

// The kind of file whose first bytes are `sample` (at most kContentSampleSize of them; fewer
// only when the entry is shorter): "DDS", "PNG", "JPEG", "GIF", "BMP", "TGA", "OGG", "WAV",
// "RIFF", "MP3", "FLAC", "ZIP", "GZIP", "7Z", "BINK", "LUA", "PDF", "XML", "JSON", "TEXT", "empty"
// for no bytes at all, and "?" when none fits. Formats without a signature of their own (TGA, MP3
// without a tag) are told only when their header holds nothing but allowed values.
std::string_view GuessContentType(const unsigned char *sample, std::size_t size);

}  // namespace brimvale
