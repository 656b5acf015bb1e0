// vfsunpack list: GLOBs, orders and human sizes; the units it shows them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_support.h"
#include "platform.h"
#include "units.h"

namespace brimvale {
namespace {

// Checks the text vfsunpack prints: byte counts in units, counted words, filtered and sorted
// listings, and the summaries of several commands. The first test calls the cli helpers directly;
// the others run whole commands through Vfsunpack() against an archive and a names list that
// SetUp() writes anew for each test. The expected offsets, sizes, order and totals follow from the
// entries added there, so changing one entry shifts the expectations of the tests below.
TEST(CliUnitsTest, SizesInBinaryUnitsToThreeFigures)
{
    // One decimal is shown below ten units and none from ten on, and that is decided after
    // rounding: 10239 bytes are 9.999 KiB, which rounds to ten and reads "10 KiB", not "10.0 KiB".
    const std::pair<std::uint64_t, const char *> cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1536, "1.5 KiB"},
        {10 * 1024 - 1, "10 KiB"},
        {1024 * 1024 - 1, "1.0 MiB"},  // never "1024 KiB"
        {887ull * 1024 * 1024 + 1000, "887 MiB"},
        {4294967295ull, "4.0 GiB"},
        {UINT64_MAX, "16 EiB"},
    };
    for (const auto &[bytes, text] : cases)
        EXPECT_EQ(cli::HumanSize(bytes), text) << bytes;
    EXPECT_EQ(cli::Counted(1, "entry", "entries"), "1 entry");
    EXPECT_EQ(cli::Counted(0, "entry", "entries"), "0 entries");
    EXPECT_EQ(cli::Counted(2, "entry", "entries"), "2 entries");
}

class CliListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        // The order here differs from the archive's, so a listing in names-list order would fail.
        // The hash 0x0F11350D has no name here and is therefore shown as __Unknown/0F11350D.
        WriteFile(names, "textures/b.dds\ntextures/a.dds\nsounds\\wind.wav\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        writer.add("textures/b.dds", std::string(3000, 'b'))
            .add("sounds\\wind.wav", "wave")
            .add(0x0F11350Du, "?")
            .add("textures/a.dds", std::string(2048, 'a'));
        writer.writeTo(archive);
    }

    // The fixed words go in front of the caller's, so patterns and options follow the archive. A
    // status other than 0 is recorded without ending the test, and the output is still returned.
    std::string listed(std::vector<std::string> words)
    {
        words.insert(words.begin(), {"list", archive, "-n", names});
        const ProcessResult result = Vfsunpack(words);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.out;
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST_F(CliListTest, GlobsSortsAndHumanSizes)
{
    // Offsets: a header and four records take 56 bytes, then the data in table order.
    EXPECT_EQ(listed({}), "textures/b.dds\t00000038\t3000\n"
                          "sounds\\wind.wav\t00000BF0\t4\n"
                          "__Unknown/0F11350D\t00000BF4\t1\n"
                          "textures/a.dds\t00000BF5\t2048\n");
    EXPECT_EQ(listed({"textures/*"}), "textures/b.dds\t00000038\t3000\ntextures/a.dds\t00000BF5\t2048\n");
    // A slash in a pattern also fits a stored backslash, and the __Unknown name can be matched
    // like a real one. An entry needs to fit just one of several patterns.
    EXPECT_EQ(listed({"sounds/*", "__Unknown/*"}), "sounds\\wind.wav\t00000BF0\t4\n__Unknown/0F11350D\t00000BF4\t1\n");
    // For list, a pattern without a match is no error: listed() still expects status 0.
    EXPECT_EQ(listed({"*.ogg"}), "");
    // The option and the pattern must both hold, and the one unnamed entry is not under textures/.
    EXPECT_EQ(listed({"--unknown", "textures/*"}), "");
    EXPECT_EQ(listed({"--sort", "name", "textures/*"}), "textures/a.dds\t00000BF5\t2048\ntextures/b.dds\t00000038\t3000\n");
    // Sizes are rounded for display, 3000 / 1024 = 2.93 giving 2.9 KiB, while offsets stay
    // hexadecimal.
    EXPECT_EQ(listed({"--sort=size", "--human"}), "__Unknown/0F11350D\t00000BF4\t1 B\n"
                                                  "sounds\\wind.wav\t00000BF0\t4 B\n"
                                                  "textures/a.dds\t00000BF5\t2.0 KiB\n"
                                                  "textures/b.dds\t00000038\t2.9 KiB\n");
    // JSON keeps the exact byte counts.
    EXPECT_EQ(listed({"--json", "--human", "**.dds", "--sort", "offset"}).find("KiB"), std::string::npos);
}

TEST_F(CliListTest, SortingHoldsEachArchiveApartAndKeepsTheLongView)
{
    const std::string second = dir / "second.vfs";
    VfsWriter writer;
    // Two records put the data at 8 + 2 * 12 = 32, hence offset 00000020 below. The content
    // decides the type column: "DDS " gives DDS, a run of letters gives TEXT.
    writer.add("textures/a.dds", "DDS ").add("sounds\\wind.wav", "RIFF");
    writer.writeTo(second);
    // Sorted as one list, the two a.dds entries would stand together; the expected output finishes
    // the first archive before the second.
    const ProcessResult result = Vfsunpack({"list", archive, second, "-n", names, "--sort", "name", "-v", "**.dds"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, archive + "\ttextures/a.dds\t00000BF5\t2048\tTEXT\tknown\n" +
                              archive + "\ttextures/b.dds\t00000038\t3000\tTEXT\tknown\n" +
                              second + "\ttextures/a.dds\t00000020\t4\tDDS\tknown\n");

    // Order words are case-sensitive and cannot be combined. An empty value gets a message of its
    // own.
    for (const char *order : {"", "Name", "table", "size,name"}) {
        const ProcessResult wrong = Vfsunpack({"list", archive, "--sort", order});
        EXPECT_EQ(wrong.status, 2) << order;
        EXPECT_EQ(wrong.err.substr(0, wrong.err.find('\n')),
                  *order == '\0' ? "vfsunpack: --sort needs a value" : "vfsunpack: --sort takes name, size or offset")
            << order;
    }
}

TEST_F(CliListTest, APatternThatFitsNothingIsToldAndCaseMayBeIgnored)
{
    // What the others fit is written, then each pattern that fits nothing is told.
    ProcessResult result =
        Vfsunpack({"extract", archive, "-n", names, "-o", dir / "out", "--only", "sounds/*", "--only", "*.OGG"});
    // One unmatched pattern is enough for status 1, although wind.wav was extracted.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 1 entry, 4 bytes, in " + (dir / "out/") + "\n");
    EXPECT_EQ(result.err, "vfsunpack: No entry fits --only \"*.OGG\"\n");
    EXPECT_EQ(testing::ReadFile(dir.path() / "out/sounds/wind.wav"), "wave");

    // Only ASCII letters are folded; the glob's own rules stay.
    const std::string windowsFolds = platform::NamesIgnoreCase() ? "textures/b.dds\n" : "";
    EXPECT_EQ(listed({"TEXTURES/B.*"}).substr(0, windowsFolds.size()), windowsFolds);
    EXPECT_EQ(listed({"TEXTURES/B.*", "--ignore-case"}), "textures/b.dds\t00000038\t3000\n");
    EXPECT_EQ(listed({"Sounds/*.WAV", "--ignore-case"}), "sounds\\wind.wav\t00000BF0\t4\n");
    EXPECT_EQ(listed({"__unknown/0f11350d", "--ignore-case"}), "__Unknown/0F11350D\t00000BF4\t1\n");

    result = Vfsunpack({"cat", archive, "-n", names, "SOUNDS\\WIND.WAV", "--ignore-case"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "wave");
    result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "case", "--only", "*/A.DDS", "--ignore-case"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::ReadFile(dir.path() / "case/textures/a.dds"), std::string(2048, 'a'));
}

TEST_F(CliListTest, SummariesCountInWordsAndSizeInUnits)
{
    // 5,053 bytes in all: shown in KiB; one entry of one byte in words.
    ProcessResult result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 4 entries, 4.9 KiB, in " + (dir / "out/") + "\n");
    result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "one", "--only", "__Unknown/*"});
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 1 entry, 1 byte, in " + (dir / "one/") + "\n");
    // The extracted tree holds the unnamed entry under __Unknown, and pack must recognise it as
    // the old entry; otherwise it would count as new.
    result = Vfsunpack({"pack", dir / "out", dir / "new.vfs", "-n", names, "--like", archive});
    EXPECT_EQ(result.out, "Packed 4 entries, 4.9 KiB, into " + (dir / "new.vfs") + "; 0 new, 0 of " + archive +
                              "'s entries left out\n");
    result = Vfsunpack({"info", archive, "-n", names});
    EXPECT_NE(result.out.find("  data             4.9 KiB (5,053 bytes)\n"), std::string::npos) << result.out;
    result = Vfsunpack({"unknown", archive, "-n", names});
    EXPECT_EQ(result.err, "3 of 4 entries named (75.0%), 1 unknown hash\n");
    result = Vfsunpack({"match", archive, "-n", names, "x"});
    // Searching backwards from position 0 tests for a prefix; the rest of the message is left
    // open.
    EXPECT_EQ(result.err.rfind("vfsunpack: 1 candidate, 1 unknown hash; ", 0), 0u) << result.err;
}

}  // namespace
}  // namespace brimvale
