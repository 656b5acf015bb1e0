// The kind of file an unknown entry holds, told from its first bytes.
#include <gtest/gtest.h>

#include <string>

#include "content_type.h"

namespace brimvale {
namespace {

using namespace std::string_literals;

std::string_view TypeOf(const std::string &bytes)
{
    return GuessContentType(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
}

// An 18-byte TGA header: uncompressed true colour, 2 x 2, 32 bits.
std::string TgaHeader()
{
    return "\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x20\x08"s;
}

TEST(ContentTypeTest, FirstBytesTellTheKind)
{
    struct Case {
        std::string bytes;
        const char *type;
    };
    const Case cases[] = {
        {"DDS |\x00\x00\x00"s, "DDS"},
        {"\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s, "PNG"},
        {"\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "JPEG"},
        {"GIF89a\x01\x00"s, "GIF"},
        {"BM\x46\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00"s, "BMP"},
        {"BM is how this text starts"s, "TEXT"},
        {TgaHeader() + "\xFF\x00\xFF\x00"s, "TGA"},
        {"\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x02\x00\x21\x08"s, "?"},  // 33 bits a pixel
        {"OggS\x00\x02"s, "OGG"},
        {"RIFF\x24\x00\x00\x00WAVEfmt "s, "WAV"},
        {"RIFF\x24\x00\x00\x00AVI LIST"s, "RIFF"},
        {"ID3\x03\x00\x00"s, "MP3"},
        {"\xFF\xFB\x90\x64\x00"s, "MP3"},
        {"\xFF\xFB\xF0\x64\x00"s, "?"},  // a bitrate index that does not exist
        {"fLaC\x00\x00\x00\x22"s, "FLAC"},
        {"PK\x03\x04\x14\x00"s, "ZIP"},
        {"\x1F\x8B\x08\x00"s, "GZIP"},
        {"BIKi\x00\x00"s, "BINK"},
        {"\x1BLuaQ\x00"s, "LUA"},
        {"<?xml version=\"1.0\"?><a/>"s, "XML"},
        {"\xEF\xBB\xBF  <root>\n</root>"s, "XML"},
        {"\xFF\xFE<\x00?\x00x\x00m\x00l\x00"s, "XML"},
        {"\xFF\xFEh\x00i\x00"s, "TEXT"},
        {"{\"a\": [1, 2]}"s, "JSON"},
        {"-- a script\r\nlocal x = 1\n"s, "TEXT"},
        {"caf\xC3\xA9 au lait\t"s, "TEXT"},
        {"cut in the middle \xE2\x82"s, "TEXT"},  // a character the sample ends inside
        {"caf\xE9 au lait"s, "?"},                // not UTF-8
        {"\x00\x01\x02\x03"s, "?"},
        {"", "empty"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TypeOf(c.bytes), c.type) << c.bytes;
}

}  // namespace
}  // namespace brimvale
