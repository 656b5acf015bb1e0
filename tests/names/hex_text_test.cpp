// The one hexadecimal formatter and control-byte escaper that the hash column, vfsunpack's text
// and the windows share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "hex_text.h"

namespace brimvale {
namespace {

using namespace std::string_literals;

TEST(HexTextTest, AppendsTheLowDigitsUpperCaseAndZeroPadded)
{
    struct Case {
        std::uint32_t value;
        int digits;
        std::string text;
    };
    const Case cases[] = {
        {0, 2, "00"},           {0x0A, 2, "0A"},         {0xFF, 2, "FF"},
        {0x1ABu, 2, "AB"},  // only the low digits
        {0, 8, "00000000"},     {0x1000, 8, "00001000"}, {0xE40C292Cu, 8, "E40C292C"},
        {0xFFFFFFFFu, 8, "FFFFFFFF"}, {0xBEEF, 1, "F"},  {0x12345, 0, ""},
    };
    for (const Case &c : cases) {
        std::string text = "x";
        AppendHex(text, c.value, c.digits);
        EXPECT_EQ(text, "x" + c.text) << c.value << " in " << c.digits;
    }
}

TEST(HexTextTest, ControlBytesAndDeleteAreEscapedAndEverythingElsePasses)
{
    const std::pair<std::string, std::string> cases[] = {
        {"textures/a.dds", "textures/a.dds"},
        {"", ""},
        {"\0\x01\x1f\x20\x7e\x7f"s, "\\x00\\x01\\x1F ~\\x7F"},
        {"\x1b[2J\a", "\\x1B[2J\\x07"},
        // A backslash is an ordinary byte: "\t" here is no tab, and "\x41" no escape.
        {"textures\\terrain.dds \\x41", "textures\\terrain.dds \\x41"},
        // From 0x80 up, bytes are parts of characters in one code page or another.
        {"caf\xc3\xa9 \x83\x5c \x80\xff", "caf\xc3\xa9 \x83\x5c \x80\xff"},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(ControlBytesEscaped(text), shown) << shown;
    // Every byte: exactly the 33 control bytes become their own \xHH.
    for (int byte = 0; byte < 256; ++byte) {
        std::string escape;
        AppendByteEscape(escape, static_cast<unsigned char>(byte));
        const bool control = byte < 0x20 || byte == 0x7F;
        EXPECT_EQ(ControlBytesEscaped(std::string(1, static_cast<char>(byte))),
                  control ? escape : std::string(1, static_cast<char>(byte)))
            << byte;
        EXPECT_EQ(std::stoi(escape.substr(2), nullptr, 16), byte);
        EXPECT_EQ(escape.substr(0, 2), "\\x");
    }
}

}  // namespace
}  // namespace brimvale
