#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "terminal_text.h"

namespace brimvale::cli {
namespace {

TEST(CliTerminalTextTest, ControlBytesAreEscapedAndEverythingElsePasses)
{
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"textures/a.dds", "textures/a.dds"},
        {"", ""},
        {"tab\there", "tab\\x09here"},
        {"\x1b[2J\x1b]0;title\a", "\\x1B[2J\\x1B]0;title\\x07"},
        {"\0\x01\x1f\x20\x7e\x7f"s, "\\x00\\x01\\x1F ~\\x7F"},
        {"line\r\nend\n", "line\\x0D\\x0Aend\\x0A"},
        // A backslash is an ordinary byte of a name: "\t" here is no tab and stays as it is.
        {"textures\\terrain.dds", "textures\\terrain.dds"},
        // 8-bit text, UTF-8 or not, passes byte for byte: from 0x80 up, bytes are parts of
        // characters in one code page or another (Shift-JIS lead bytes among them).
        {"caf\xc3\xa9 \x83\x5c \x80\xff", "caf\xc3\xa9 \x83\x5c \x80\xff"},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(TerminalText(text), shown) << shown;
    // Every byte: exactly the 33 control bytes are escaped.
    for (int byte = 0; byte < 256; ++byte) {
        const std::string shown = TerminalText(std::string(1, static_cast<char>(byte)));
        EXPECT_EQ(shown.size(), byte < 0x20 || byte == 0x7F ? 4u : 1u) << byte;
    }
}

}  // namespace
}  // namespace brimvale::cli
