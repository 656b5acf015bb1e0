#include "content_type.h"

#include <cstring>

namespace brimvale {

namespace {

struct Signature {
    std::size_t at;
    std::string_view bytes;
    std::string_view type;
};

using namespace std::string_view_literals;

// Magic numbers at fixed places, first match wins.
constexpr Signature kSignatures[] = {
    {0, "DDS "sv, "DDS"sv},
    {0, "\x89PNG\r\n\x1A\n"sv, "PNG"sv},
    {0, "\xFF\xD8\xFF"sv, "JPEG"sv},
    {0, "GIF87a"sv, "GIF"sv},
    {0, "GIF89a"sv, "GIF"sv},
    {0, "OggS"sv, "OGG"sv},
    {0, "fLaC"sv, "FLAC"sv},
    {0, "ID3"sv, "MP3"sv},
    {0, "PK\x03\x04"sv, "ZIP"sv},
    {0, "PK\x05\x06"sv, "ZIP"sv},
    {0, "\x1F\x8B"sv, "GZIP"sv},
    {0, "7z\xBC\xAF\x27\x1C"sv, "7Z"sv},
    {0, "BIK"sv, "BINK"sv},
    {0, "KB2"sv, "BINK"sv},
    {0, "\x1BLua"sv, "LUA"sv},
    {0, "%PDF-"sv, "PDF"sv},
};

bool At(const unsigned char *sample, std::size_t size, std::size_t at, std::string_view bytes)
{
    return size >= at + bytes.size() && std::memcmp(sample + at, bytes.data(), bytes.size()) == 0;
}

std::uint32_t Le32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsBmp(const unsigned char *s, std::size_t size)
{
    // "BM", reserved words of zero, and an info header of one of the sizes Windows wrote.
    if (size < 18 || s[0] != 'B' || s[1] != 'M' || Le32(s + 6) != 0)
        return false;
    const std::uint32_t infoSize = Le32(s + 14);
    return infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 108 ||
           infoSize == 124;
}

bool IsTga(const unsigned char *s, std::size_t size)
{
    // No signature at the start: every field of the 18-byte header must hold an allowed value.
    if (size < 18)
        return false;
    const unsigned colorMapType = s[1], imageType = s[2], depth = s[16], descriptor = s[17];
    const bool mapped = imageType == 1 || imageType == 9;
    const bool unmapped = imageType == 2 || imageType == 3 || imageType == 10 || imageType == 11;
    if (!(mapped && colorMapType == 1) && !(unmapped && colorMapType == 0))
        return false;
    const unsigned mapDepth = s[7];
    if (colorMapType == 0 && (s[3] | s[4] | s[5] | s[6] | s[7]) != 0)
        return false;
    if (colorMapType == 1 && mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
        return false;
    const unsigned width = s[12] | (unsigned{s[13]} << 8), height = s[14] | (unsigned{s[15]} << 8);
    return width != 0 && height != 0 && (depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32) &&
           (descriptor & 0xC0) == 0;
}

bool IsMp3Frame(const unsigned char *s, std::size_t size)
{
    // An MPEG audio frame header: the sync bits, a layer, a bitrate and a sampling rate that exist.
    if (size < 4 || s[0] != 0xFF || (s[1] & 0xE0) != 0xE0)
        return false;
    const unsigned version = (s[1] >> 3) & 3, layer = (s[1] >> 1) & 3, bitrate = s[2] >> 4, rate = (s[2] >> 2) & 3;
    return version != 1 && layer != 0 && bitrate != 0 && bitrate != 15 && rate != 3;
}

// Length of the UTF-8 sequence at `p` (at most `left` bytes there), 0 when it is none. A sequence
// cut by the end of the sample counts as one.
std::size_t Utf8Length(const unsigned char *p, std::size_t left)
{
    std::size_t length;
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4;
    else
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if (k == left)
            return left;
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// True when the sample reads as text: printable ASCII, tabs, line ends and UTF-8.
bool IsText(const unsigned char *s, std::size_t size)
{
    for (std::size_t i = 0; i < size;) {
        const unsigned char c = s[i];
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(s + i, size - i);
            if (length == 0)
                return false;
            i += length;
            continue;
        }
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f')
            return false;
        if (c == 0x7F)
            return false;
        ++i;
    }
    return true;
}

// The same for UTF-16LE after its byte order mark: characters below 0x80, each followed by 0.
bool IsUtf16Text(const unsigned char *s, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; i += 2) {
        if (s[i + 1] != 0 || !IsText(s + i, 1))
            return false;
    }
    return true;
}

std::string_view TextType(const unsigned char *s, std::size_t size)
{
    std::size_t i = 0;
    while (i < size && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n'))
        ++i;
    if (i < size && s[i] == '<')
        return "XML";
    if (i < size && (s[i] == '{' || s[i] == '['))
        return "JSON";
    return "TEXT";
}

}  // namespace

std::string_view GuessContentType(const unsigned char *sample, std::size_t size)
{
    if (size == 0)
        return "empty";
    for (const Signature &signature : kSignatures) {
        if (At(sample, size, signature.at, signature.bytes))
            return signature.type;
    }
    if (At(sample, size, 0, "RIFF") && size >= 12)
        return At(sample, size, 8, "WAVE") ? "WAV" : "RIFF";
    if (IsBmp(sample, size))
        return "BMP";
    if (At(sample, size, 0, "\xEF\xBB\xBF")) {
        if (IsText(sample + 3, size - 3))
            return TextType(sample + 3, size - 3);
    } else if (At(sample, size, 0, "\xFF\xFE")) {
        if (IsUtf16Text(sample + 2, size - 2))
            return At(sample, size, 2, std::string_view("<\0", 2)) ? "XML" : "TEXT";
    } else if (IsText(sample, size)) {
        return TextType(sample, size);
    }
    if (IsMp3Frame(sample, size))
        return "MP3";
    if (IsTga(sample, size))
        return "TGA";
    return "?";
}

}  // namespace brimvale
