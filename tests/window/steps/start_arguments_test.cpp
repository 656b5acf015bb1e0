// The arguments the window program is started with: one archive at most, the help, and every
// other form refused with the usage.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "start_arguments.h"

namespace brimvale {
namespace {

using Kind = StartArguments::Kind;

// One row of the table below. The label becomes part of the test's name, so it must be unique and
// hold nothing but letters, digits and underscores.
struct ArgumentsCase {
    const char *label;
    std::vector<std::string> arguments;
    Kind kind;
    // Compared whatever the kind, so rows of another kind leave it empty. An empty path is also a
    // valid archive, as in the row "empty_is_a_path": there the kind alone tells it from a start
    // without one.
    std::string archive;    // for Kind::Archive
    // Without its line end, which the test adds along with the two usage lines that follow.
    std::string firstLine;  // of the text, for Kind::UsageError
};

// Found by googletest through the argument's type, so it has to stay in the namespace of
// ArgumentsCase; without it a failing row would be printed as raw bytes.
void PrintTo(const ArgumentsCase &test, std::ostream *out)
{
    *out << test.label;
}

class StartArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(StartArgumentsTest, AreReadAsTheWindowTakesThem)
{
    const ArgumentsCase &test = GetParam();
    const StartArguments read = ReadStartArguments(test.arguments);
    // Ends the test on a wrong kind, as the checks of the text below are picked by the kind
    // expected.
    ASSERT_EQ(read.kind, test.kind);
    EXPECT_EQ(read.archive, test.archive);
    if (test.kind == Kind::UsageError) {
        EXPECT_EQ(read.text, test.firstLine + "\n"
                                              "Usage: brimvale-vfs-unpacker [ARCHIVE]\n"
                                              "Try 'brimvale-vfs-unpacker --help' for more information.\n");
    }
    if (test.kind == Kind::Help) {
        // A search from the end that may start no later than position 0 matches at the very
        // beginning or not at all, so the rest of the help stays free to change.
        EXPECT_EQ(read.text.rfind("Usage: brimvale-vfs-unpacker [ARCHIVE]\n", 0), 0u) << read.text;
    }
    if (test.kind == Kind::Window || test.kind == Kind::Archive) {
        EXPECT_EQ(read.text, "");
    }
}

// A lone E9 byte before a slash is not valid UTF-8, so the path comes through unchanged only if
// nothing converts it. The escape ends at the slash, which is no hex digit.
const std::string kLatin1Path = "/games/caf\xE9/data.vfs";

// In the last row "--" is not counted itself but turns "-c" into a path, which makes three with
// a.vfs and b.vfs.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"none", {}, Kind::Window, "", ""},
        ArgumentsCase{"one_path", {"/games/data.vfs"}, Kind::Archive, "/games/data.vfs", ""},
        ArgumentsCase{"path_with_blanks_as_one_argument", {"C:\\My Games\\data 1.vfs"}, Kind::Archive,
                      "C:\\My Games\\data 1.vfs", ""},
        ArgumentsCase{"bytes_kept", {kLatin1Path}, Kind::Archive, kLatin1Path, ""},
        ArgumentsCase{"relative_path", {"data.vfs"}, Kind::Archive, "data.vfs", ""},
        ArgumentsCase{"dash_alone_is_a_path", {"-"}, Kind::Archive, "-", ""},
        ArgumentsCase{"empty_is_a_path", {""}, Kind::Archive, "", ""},
        ArgumentsCase{"path_after_double_dash", {"--", "-data.vfs"}, Kind::Archive, "-data.vfs", ""},
        ArgumentsCase{"help_after_double_dash_is_a_path", {"--", "--help"}, Kind::Archive, "--help", ""},
        ArgumentsCase{"double_dash_alone", {"--"}, Kind::Window, "", ""},
        ArgumentsCase{"help", {"--help"}, Kind::Help, "", ""},
        ArgumentsCase{"short_help", {"-h"}, Kind::Help, "", ""},
        ArgumentsCase{"help_beside_a_path", {"data.vfs", "--help"}, Kind::Help, "", ""},
        ArgumentsCase{"unknown_option", {"--verbose"}, Kind::UsageError, "",
                      "brimvale-vfs-unpacker: unrecognized option '--verbose'"},
        ArgumentsCase{"toolkit_option", {"-platform", "offscreen"}, Kind::UsageError, "",
                      "brimvale-vfs-unpacker: unrecognized option '-platform'"},
        ArgumentsCase{"windows_style_option_is_a_path", {"/?"}, Kind::Archive, "/?", ""},
        ArgumentsCase{"option_before_a_path", {"-x", "data.vfs"}, Kind::UsageError, "",
                      "brimvale-vfs-unpacker: unrecognized option '-x'"},
        ArgumentsCase{"two_paths", {"a.vfs", "b.vfs"}, Kind::UsageError, "",
                      "brimvale-vfs-unpacker: too many archives (2): the window unpacks one at a time"},
        ArgumentsCase{"three_paths_one_after_double_dash", {"a.vfs", "--", "b.vfs", "-c"}, Kind::UsageError, "",
                      "brimvale-vfs-unpacker: too many archives (3): the window unpacks one at a time"}),
    [](const ::testing::TestParamInfo<ArgumentsCase> &test) { return std::string(test.param.label); });

}  // namespace
}  // namespace brimvale
