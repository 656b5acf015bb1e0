// Paths handed back by a toolkit that could not decode every name in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "chosen_path.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;

const std::string kReplacement = "\xEF\xBF\xBD";

// A toolkit that decodes ASCII only: every other byte comes back as U+FFFD.
std::string AsciiToolkit(const std::string &bytes)
{
    std::string shown;
    for (char c : bytes)
        shown += static_cast<unsigned char>(c) < 0x80 ? std::string(1, c) : kReplacement;
    return shown;
}

struct Chosen {
    const char *label;
    std::vector<std::string> present;  // made in the folder first; a trailing "/" makes a folder
    std::string chosen;                // the path meant, in the folder
    std::string recovered;             // what comes back, in the folder
};

// Tests are named by their label alone.
void PrintTo(const Chosen &test, std::ostream *out)
{
    *out << test.label;
}

class ChosenPathTest : public ::testing::TestWithParam<Chosen> {};

TEST_P(ChosenPathTest, NamesTheToolkitCouldNotDecodeGetTheirBytesBack)
{
    const testing::TempDir dir;
    for (const std::string &name : GetParam().present) {
        if (name.back() == '/')
            fs::create_directories(dir.path() / name);
        else
            testing::WriteFile(dir.path() / name, "");
    }
    const std::string returned = AsciiToolkit(dir / GetParam().chosen);
    EXPECT_EQ(ChosenPathBytes(returned, AsciiToolkit), dir / GetParam().recovered);
}

// Hex escapes in C++ take every hex digit that follows, so some literals are split in two.
INSTANTIATE_TEST_SUITE_P(
    Paths, ChosenPathTest,
    ::testing::Values(
        Chosen{"folder_and_file", {"caf\xE9/", "caf\xE9/\xFC" "ber.vfs"}, "caf\xE9/\xFC" "ber.vfs",
               "caf\xE9/\xFC" "ber.vfs"},
        Chosen{"file_only", {"data/", "data/caf\xE9.vfs"}, "data/caf\xE9.vfs", "data/caf\xE9.vfs"},
        Chosen{"missing_file_in_a_found_folder", {"caf\xE9/"}, "caf\xE9/n\xE9w.vfs",
               "caf\xE9/n" + kReplacement + "w.vfs"},
        Chosen{"two_names_look_the_same", {"caf\xE9/", "caf\xE8/", "caf\xE9/a.vfs"}, "caf\xE9/a.vfs",
               "caf" + kReplacement + "/a.vfs"},
        Chosen{"no_name_looks_so", {}, "caf\xE9/a.vfs", "caf" + kReplacement + "/a.vfs"},
        Chosen{"decodable_path_as_it_is", {}, "missing/a.vfs", "missing/a.vfs"}),
    [](const ::testing::TestParamInfo<Chosen> &test) { return std::string(test.param.label); });

TEST(ShowableFolderTest, StopsAboveTheFirstNameTheToolkitCannotDecode)
{
    EXPECT_EQ(ShowableFolder("/opt/caf\xE9/bin/", AsciiToolkit), "/opt/");
    EXPECT_EQ(ShowableFolder("/opt/b\xE9n", AsciiToolkit), "/opt/");
    EXPECT_EQ(ShowableFolder("/caf\xE9/", AsciiToolkit), "/");
    EXPECT_EQ(ShowableFolder("/opt/bin/", AsciiToolkit), "/opt/bin/");
    EXPECT_EQ(ShowableFolder("/opt/bin", AsciiToolkit), "/opt/bin");
}

}  // namespace
}  // namespace brimvale
