// vfsunpack cat and info end to end, on archives made here, hostile ones among them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "arguments.h"
#include "hash_text.h"
#include "name_hash.h"
#include "cli_support.h"

namespace brimvale {
namespace {

std::size_t FilesBelow(const fs::path &folder)
{
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

class CliCatInfoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        WriteFile(names, "textures/a.dds\nsounds\\wind.wav\nempty.bin\nscripts/main.lua\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        // Bytes that a text stream would change: NUL, CR LF, a lone LF, Ctrl-Z.
        writer.add("textures/a.dds", std::string("DDS \0\r\n\n\x1a", 9))
            .add("sounds\\wind.wav", "wave")
            .add(0x0F11350Du, "?")
            .add("empty.bin", "")
            .add("scripts/main.lua", "print(1)\n");
        writer.writeTo(archive);
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST_F(CliCatInfoTest, CatPrintsTheEntriesTakenInTableOrderAndWritesNothing)
{
    struct Case {
        std::vector<std::string> names;
        std::string out;
    };
    const Case cases[] = {
        {{"textures/a.dds"}, std::string("DDS \0\r\n\n\x1a", 9)},
        {{"__Unknown/0F11350D"}, "?"},
        {{"sounds\\wind.wav"}, "wave"},
        {{"sounds/wind.wav"}, "wave"},  // as a glob, / and \ both separate folders
        {{"empty.bin"}, ""},
        // Table order, whatever the order of the NAMEs; an entry taken twice is printed once.
        {{"scripts/*", "__Unknown/*", "sounds/*", "**.lua"}, "wave?print(1)\n"},
        {{"**"}, std::string("DDS \0\r\n\n\x1a", 9) + "wave?print(1)\n"},
    };
    const std::size_t filesBefore = FilesBelow(dir.path());
    for (const Case &c : cases) {
        std::vector<std::string> words{"cat", archive, "-n", names};
        words.insert(words.end(), c.names.begin(), c.names.end());
        const ProcessResult result = Vfsunpack(words);
        EXPECT_EQ(result.status, 0) << c.names.front() << result.err;
        EXPECT_EQ(result.out, c.out) << c.names.front();
        EXPECT_EQ(result.err, "") << c.names.front();
    }
    EXPECT_EQ(FilesBelow(dir.path()), filesBefore);
}

TEST_F(CliCatInfoTest, CatWritesNothingWhenANameTakesNoEntry)
{
    ProcessResult result = Vfsunpack({"cat", archive, "--names", names, "sounds/*", "textures/b.dds", "*.ogg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vfsunpack: No entry of \"" + archive + "\" is named or fits \"textures/b.dds\"\n"
                          "vfsunpack: No entry of \"" + archive + "\" is named or fits \"*.ogg\"\n");
    // A known name is not the unknown form of its hash, and the other way round.
    result = Vfsunpack({"cat", archive, "--names", names, "__Unknown/" + HashText(HashName("empty.bin"))});
    EXPECT_EQ(result.status, 1);

    result = Vfsunpack({"cat", archive});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("vfsunpack: cat needs an ARCHIVE and at least one NAME\nUsage: vfsunpack cat ", 0), 0u)
        << result.err;
}

TEST_F(CliCatInfoTest, CatOfAnEntryCutShortPassesWhatThereIsThenFails)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "whole").addRecord(HashName("empty.bin"), 1000, 0);
    std::string bytes = writer.bytes();
    WriteFile(archive, bytes);
    // The second entry starts at the archive's first byte and runs far past its end.
    const ProcessResult result = Vfsunpack({"cat", archive, "-n", names, "**"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "whole" + bytes);
    EXPECT_EQ(result.err.rfind("vfsunpack: Stream read error. Entry \"empty.bin\" runs past the end of the archive", 0),
              0u)
        << result.err;

    // A header that claims far more records than the file holds: the records there are used.
    VfsWriter huge;
    huge.add("textures/a.dds", "x").entryCount(0x7FFFFFFF);
    huge.writeTo(archive);
    const ProcessResult cut = Vfsunpack({"cat", archive, "-n", names, "textures/a.dds"});
    EXPECT_EQ(cut.status, 0) << cut.err;
    EXPECT_EQ(cut.out, "x");
}

TEST_F(CliCatInfoTest, InfoTellsWhatTheArchiveHolds)
{
    const ProcessResult result = Vfsunpack({"info", archive, "-n", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, archive + "\n"
                          "  magic            0F11350D\n"
                          "  entries          5\n"
                          "  file size        91 bytes\n"
                          "  data             23 bytes\n"
                          "  not covered      0 bytes after the table\n"
                          "  sharing a span   0 entries\n"
                          "  overlapping      0 entries\n"
                          "  past the end     0 entries\n"
                          "  in the table     0 entries\n"
                          "  repeated hashes  0\n"
                          "  names known      4 of 5 hashes (80%)\n");
}

TEST_F(CliCatInfoTest, InfoFindsSharedOverlappingAndStraySpans)
{
    const std::uint32_t a = HashName("textures/a.dds");
    VfsWriter writer;
    writer.add(a, "0123456789")          // 80..90, after the header and six records
        .addRecord(0x22222222u, 10, 80)  // the same span
        .addRecord(0x33333333u, 4, 82)   // inside it
        .addRecord(a, 5, 100)            // past the end, and a hash again
        .addRecord(0x44444444u, 8, 0)    // over the header and the table
        .addRecord(0x55555555u, 0, 82);  // empty: covers nothing
    WriteFile(archive, writer.bytes() + "JUNK");
    ProcessResult result = Vfsunpack({"info", archive, "-n", names, "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "[\n  {\"archive\": \"" + archive + "\", \"magic\": 252785933, \"entries\": 6, "
                          "\"header_entries\": 6, \"file_size\": 94, \"data_bytes\": 37, \"uncovered_bytes\": 4, "
                          "\"sharing_entries\": 2, \"overlapping_entries\": 3, \"past_end_entries\": 1, "
                          "\"in_table_entries\": 1, \"repeated_hashes\": 1, \"hashes\": 5, \"known_hashes\": 1}\n]\n");

    // A chain of spans each overlapping the next, then one apart: 200 bytes after the table, 30
    // of them covered.
    VfsWriter chain;
    chain.addRecord(1, 10, 100).addRecord(2, 10, 105).addRecord(3, 8, 112).addRecord(4, 10, 130);
    WriteFile(archive, chain.bytes() + std::string(200, 'x'));
    result = Vfsunpack({"info", archive, "-n", names, "--json"});
    EXPECT_NE(result.out.find("\"uncovered_bytes\": 170, \"sharing_entries\": 0, \"overlapping_entries\": 3, "
                              "\"past_end_entries\": 0, \"in_table_entries\": 0"),
              std::string::npos)
        << result.out;

    // A header that claims 2^31 - 1 records: told, and no table of that size is made.
    VfsWriter huge;
    huge.add(a, "x").entryCount(0x7FFFFFFF);
    huge.writeTo(archive);
    WriteFile(dir.path() / "second.vfs", VfsWriter().add(a, "one").add(a, "two").bytes());
    result = Vfsunpack({"info", archive, dir / "second.vfs", "-n", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("  entries          1 (the header says 2147483647; the file ends inside the table)\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\n\n" + (dir / "second.vfs") + "\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  repeated hashes  1\n  names known      1 of 1 hash (100%)\n"), std::string::npos)
        << result.out;

    result = Vfsunpack({"info", dir / "missing.vfs", archive});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace brimvale
