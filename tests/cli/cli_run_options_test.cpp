// extract and pack: what a run may be asked beyond its work: a hint where the folder beside the
// archive cannot be made, a dry run, going on past a failed entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "name_hash.h"
#include "cli_support.h"

namespace brimvale {
namespace {

// Runs the vfsunpack program against small archives built in a temporary folder and checks its
// exit status, both output streams and what is left on disk. The fixture supplies one name list
// and one archive whose third entry has a hash but no name. Tests overwrite these two files in
// place to set up failures, so a later step depends on what the earlier ones wrote. Expected
// totals are worked out from the entry bodies, and a count of what lies in the folder shows
// whether a dry run left it alone.
class CliRunOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        WriteFile(names, "textures/a.dds\nsounds/b.wav\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        // The last entry is added by bare hash and is not in the list, so it unpacks as
        // __Unknown/0F11350D.
        writer.add("textures/a.dds", "aaaa").add("sounds/b.wav", "bb").add(0x0F11350Du, "?");
        writer.writeTo(archive);
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST_F(CliRunOptionsTest, AFolderBesideTheArchiveThatCannotBeMadeHintsAtOut)
{
    // /dev/fd/3 is the archive; no folder can be made beside it in /dev/fd, not even by root.
    ProcessResult result = testing::RunProcess(
        "/bin/sh", {"-c", "exec 3<\"$1\"; exec \"$0\" extract /dev/fd/3 -n \"$2\"", VFSUNPACK_PATH, archive, names});
    // The shell execs the program, so this status is the program's own.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 tests for a prefix; the reason that follows it is left open.
    EXPECT_EQ(result.err.rfind("vfsunpack: Cannot create file \"/dev/fd/3_unpacked\". ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(". The folder beside the archive cannot be made: use --out DIR to write elsewhere.\n"),
              std::string::npos)
        << result.err;

    // A failure further down is the entry's own: no hint.
    WriteFile(dir.path() / "data", "a file where the folder would be");
    // Without -o, data.vfs unpacks into data beside it, the name just taken by a plain file.
    result = Vfsunpack({"extract", archive, "-n", names});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find("--out"), std::string::npos) << result.err;

    // Same descriptor as input, but with an output folder given: the run succeeds, so only the
    // default place was at fault.
    result = testing::RunProcess("/bin/sh", {"-c", "exec 3<\"$1\"; exec \"$0\" extract /dev/fd/3 -n \"$2\" -o \"$3\"",
                                             VFSUNPACK_PATH, archive, names, dir / "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::ReadFile(dir.path() / "out/textures/a.dds"), "aaaa");
}

TEST_F(CliRunOptionsTest, KeepGoingTellsEachFailedEntryAndWritesTheRest)
{
    // The escaping name must be in the list, or its entry would unpack under __Unknown instead of
    // being refused.
    WriteFile(names, "textures/a.dds\nsounds/b.wav\n../escape.txt\n");
    VfsWriter writer;
    // The refused entry comes first, so a run that stops there has not yet reached textures/a.dds.
    writer.add("../escape.txt", "x")
        .add("textures/a.dds", "aaaa")
        .addRecord(HashName("sounds/b.wav"), 100, 5000)  // its bytes lie past the end of the file
        .add(0x0F11350Du, "?");
    writer.writeTo(archive);

    // Without it the run ends at the first failure, as it always did.
    ProcessResult result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "stop"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vfsunpack: Entry \"../escape.txt\" lies outside the output folder.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "stop/textures"));

    for (const char *jobs : {"1", "4"}) {
        // Each job count gets its own folder, go1 and go4, so files left by the first run cannot
        // satisfy the checks on the second.
        const std::string out = dir / (std::string("go") + jobs);
        result = Vfsunpack({"extract", archive, "-n", names, "-o", out, "--keep-going", "-j", jobs});
        EXPECT_EQ(result.status, 1) << jobs;
        // The two written are "aaaa" and "?", 4 + 1 = 5 bytes; the status is still 1.
        EXPECT_EQ(result.out, "Unpacked with failures: 2 entries, 5 bytes, in " + out + "/; 2 entries failed\n");
        // Failures are expected in archive order with four jobs as with one.
        EXPECT_EQ(result.err.rfind("vfsunpack: Entry \"../escape.txt\" lies outside the output folder.\n"
                                   "vfsunpack: Stream read error",
                                   0),
                  0u)
            << result.err;
        EXPECT_EQ(testing::ReadFile(out + "/textures/a.dds"), "aaaa");
        EXPECT_EQ(testing::ReadFile(out + "/__Unknown/0F11350D"), "?");
        // This is where ../escape.txt would land, seen from go1 or go4.
        EXPECT_FALSE(fs::exists(dir.path() / "escape.txt"));
    }

    // Nothing written at all: told as such.
    VfsWriter none;
    none.add("../escape.txt", "x");
    none.writeTo(archive);
    result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "none", "--keep-going"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vfsunpack: Entry \"../escape.txt\" lies outside the output folder.\n"
                          "vfsunpack: 1 entry failed, and none was written.\n");
}

// Counts folders as well as files, at any depth. Contents do not enter the count, so a rewritten
// file needs a check of its own.
std::size_t FilesBelow(const fs::path &folder)
{
    std::size_t count = 0;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
        ++count;
    return count;
}

TEST_F(CliRunOptionsTest, ADryRunTellsWhatWouldBeWrittenReplacedOrRefusedAndTouchesNothing)
{
    const std::size_t before = FilesBelow(dir.path());
    ProcessResult result = Vfsunpack({"extract", archive, "-n", names, "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    // 4 + 2 + 1 = 7 bytes, and no data folder exists yet, so nothing is replaced.
    EXPECT_EQ(result.out, "write textures/a.dds\nwrite sounds/b.wav\nwrite __Unknown/0F11350D\n"
                          "Dry run: 3 entries, 7 bytes, would be written in " + (dir / "data/") +
                              " (0 replacing files there); 0 refused\n");
    EXPECT_EQ(FilesBelow(dir.path()), before);

    // What is there: a file replaced, a read-only one and a folder refused, as the run would.
    ASSERT_EQ(Vfsunpack({"extract", archive, "-n", names}).status, 0);
    fs::permissions(dir.path() / "data/sounds/b.wav", fs::perms::owner_write | fs::perms::group_write |
                                                           fs::perms::others_write, fs::perm_options::remove);
    // The file has to go first, since a folder cannot be created over it.
    fs::remove(dir.path() / "data/__Unknown/0F11350D");
    fs::create_directory(dir.path() / "data/__Unknown/0F11350D");
    WriteFile(names, "textures/a.dds\nsounds/b.wav\n../../x\n");
    VfsWriter writer;
    // textures/a.dds is in the archive twice, and each record is told and counted: 4 + 5 = 9
    // bytes, 2 replaced.
    writer.add("textures/a.dds", "aaaa").add("sounds/b.wav", "bb").add(0x0F11350Du, "?").add("../../x", "x")
        .add("textures/a.dds", "again");
    writer.writeTo(archive);
    // Counted anew, because the real extraction added files and folders since the first count.
    const std::size_t extracted = FilesBelow(dir.path());
    // The first pattern fits each of the five entries, the second none, which is told without
    // holding back the listing.
    result = Vfsunpack({"extract", archive, "-n", names, "--dry-run", "--only", "**", "--only", "*.ogg"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "replace textures/a.dds\n"
                          "refuse sounds/b.wav: the file there is read-only\n"
                          "refuse __Unknown/0F11350D: a folder has the name\n"
                          "refuse ../../x: it lies outside the output folder\n"
                          "replace textures/a.dds\n"
                          "Dry run: 2 entries, 9 bytes, would be written in " + (dir / "data/") +
                              " (2 replacing files there); 3 refused\n");
    EXPECT_EQ(result.err, "vfsunpack: No entry fits --only \"*.ogg\"\n");
    EXPECT_EQ(FilesBelow(dir.path()), extracted);
    // Neither record was written: "again" would show here.
    EXPECT_EQ(testing::ReadFile(dir.path() / "data/textures/a.dds"), "aaaa");

    // pack: every refusal made, each file told, nothing written.
    result = Vfsunpack({"pack", dir / "data/textures", dir / "new.vfs", "-n", names, "--dry-run"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a.dds\nDry run: would pack 1 entry, 4 bytes, into " + (dir / "new.vfs") + "\n");
    EXPECT_FALSE(fs::exists(dir.path() / "new.vfs"));
    // Only the target differs from the run before: this one exists already, and the refusal comes
    // before any file is listed.
    result = Vfsunpack({"pack", dir / "data/textures", archive, "-n", names, "--dry-run"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
}

}  // namespace
}  // namespace brimvale
