// How 8-bit names show in a window: readable, and with every byte kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <random>
#include <string>

#include "display_text.h"

namespace brimvale {
namespace {

// Checks the two directions between raw name bytes and window text. The table ties one byte string
// to one shown form, and the parameterized test compares DisplayText and TextFromDisplay with it
// separately. A smaller test covers escapes typed in lower case and backslashes that start no
// escape. The last test sends generated strings out and back, then uses a second DisplayText pass
// to judge whether the first result was proper text.
struct Shown {
    const char *label;
    std::string bytes;
    std::string shown;
};

// Tests are named by their label alone.
void PrintTo(const Shown &test, std::ostream *out)
{
    *out << test.label;
}

class DisplayTextTest : public ::testing::TestWithParam<Shown> {};

TEST_P(DisplayTextTest, ShowsTheBytesAndReadsThemBack)
{
    EXPECT_EQ(DisplayText(GetParam().bytes), GetParam().shown);
    // The input here is the expected text, not what DisplayText returned, so a mistake shared by
    // both functions cannot cancel itself out.
    EXPECT_EQ(TextFromDisplay(GetParam().shown), GetParam().bytes);
}

// Hex escapes in C++ take every hex digit that follows, so some literals are split in two.
INSTANTIATE_TEST_SUITE_P(
    Names, DisplayTextTest,
    ::testing::Values(Shown{"ascii", "textures/a.dds", "textures/a.dds"},
                      Shown{"utf8_of_two_three_and_four_bytes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                            "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
                      Shown{"latin1", "caf\xE9.dds", "caf\\xE9.dds"},
                      Shown{"each_stray_byte_on_its_own", "\x80\xBF\xFF", "\\x80\\xBF\\xFF"},
                      Shown{"sequence_cut_short_at_the_end", "a\xE2\x82", "a\\xE2\\x82"},
                      Shown{"sequence_cut_short_by_ascii", "\xE2\x82z", "\\xE2\\x82z"},
                      Shown{"overlong_slash", "\xC0\xAF", "\\xC0\\xAF"},
                      Shown{"overlong_in_three_bytes", "\xE0\x80\xAF", "\\xE0\\x80\\xAF"},
                      Shown{"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
                      Shown{"above_10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
                      Shown{"largest_code_point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
                      Shown{"c0_controls_and_del", "a\tb\nc\x1B[2J\x7F", "a\\x09b\\x0Ac\\x1B[2J\\x7F"},
                      Shown{"nul", std::string("a\0b", 3), "a\\x00b"},
                      Shown{"c1_control", "\xC2\x85", "\\xC2\\x85"},
                      Shown{"right_to_left_override", "txt.\xE2\x80\xAE" "exe", "txt.\\xE2\\x80\\xAEexe"},
                      Shown{"line_separator", "a\xE2\x80\xA8" "b", "a\\xE2\\x80\\xA8b"},
                      Shown{"no_break_space_shows", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
                      Shown{"backslashes_as_listed", "textures\\a.dds", "textures\\a.dds"},
                      Shown{"backslash_that_would_read_as_a_byte", "a\\x41", "a\\x5Cx41"},
                      Shown{"backslash_before_lower_case_digits", "a\\xe9", "a\\x5Cxe9"},
                      Shown{"backslash_x_without_two_digits", "\\x4g \\x", "\\x4g \\x"},
                      Shown{"empty", "", ""}),
    [](const ::testing::TestParamInfo<Shown> &test) { return std::string(test.param.label); });

TEST(TextFromDisplayTest, ReadsEscapesOfEitherCaseAndTakesTheRestAsItIs)
{
    // The escape \x4 has one digit before the blank and the last backslash has nothing after it,
    // so both stay as typed.
    EXPECT_EQ(TextFromDisplay("caf\\xe9 caf\\xE9 \\x4 \\"), "caf\xE9 caf\xE9 \\x4 \\");
}

// Any bytes at all: shown as valid UTF-8 without a control character, and read back whole.
TEST(DisplayTextRoundTripTest, AnyBytes)
{
    // The alphabet favours pieces of escapes and of multi-byte sequences, so random draws often
    // build whole, broken and look-alike ones.
    static const char kAlphabet[] = "\\xX41eEg\xE9\xC3\xA9\xE2\x80\xAE\xF0\x9F\x98\x09\x00 a";
    // The explicit length keeps the zero byte inside the alphabet and drops just the terminator.
    const std::string alphabet(kAlphabet, sizeof kAlphabet - 1);
    // A fixed seed repeats the same strings on each run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    for (int i = 0; i < 20000; ++i) {
        std::string bytes(random() % 12, ' ');
        for (char &c : bytes)
            c = alphabet[random() % alphabet.size()];
        const std::string shown = DisplayText(bytes);
        ASSERT_EQ(TextFromDisplay(shown), bytes) << shown;
        // Shown again, only the backslashes that start an escape change: the rest was text already.
        std::string again = DisplayText(shown);
        // The search goes on one past the restored backslash. For the bytes \x41, shown is \x5Cx41
        // and the second pass gives \x5Cx5Cx41; one replacement restores \x5Cx41, which searching
        // from the same place would wrongly shorten again.
        for (std::size_t at = again.find("\\x5C"); at != std::string::npos; at = again.find("\\x5C", at + 1))
            again.replace(at, 4, "\\");
        // A control character or broken sequence left in shown would have become some other escape
        // in the second pass, and the strings would differ.
        ASSERT_EQ(again, shown) << shown;
    }
}

}  // namespace
}  // namespace brimvale
