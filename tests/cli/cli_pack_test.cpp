// vfsunpack pack end to end: the real program, its statuses, messages and summary, and a write
// that the system refuses halfway.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "name_hash.h"
#include "platform.h"
#include "cli_support.h"

namespace brimvale {
namespace {

// Runs pack as a user would and checks its exit status, its output and the files it leaves.
// SetUp() writes an archive of four entries and extracts it into the folder data, which the tests
// then pack again, some after changing it. Refusals and failed writes must keep the old archive
// byte for byte. FolderNames() helps to show that nothing is left behind: it sorts the names,
// since directory iteration has no fixed order, so they can be compared with a fixed list.
std::vector<std::string> FolderNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CliPackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        // The lines end in CRLF, so the names fit their hashes only if the carriage return is
        // dropped. One entry below, 0x0F11350D, stays without a name on purpose of the round trip.
        WriteFile(names, "textures/a.dds\r\nsounds\\wind.wav\r\nempty.bin\r\n");
        archive = dir / "data.vfs";
        VfsWriter()
            .add("textures/a.dds", "texture bytes")
            .add("sounds\\wind.wav", "wave")
            .add(0x0F11350Du, "?")
            .add("empty.bin", "")
            .writeTo(archive);
        // Without an output option the files go to data, beside the archive. The assertion is
        // fatal, and GoogleTest then skips the test body, which needs that folder.
        const ProcessResult extracted = Vfsunpack({"extract", archive, "--names", names, "--quiet"});
        ASSERT_EQ(extracted.status, 0) << extracted.err;
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST_F(CliPackTest, ExtractThenPackLikeGivesTheArchiveBack)
{
    const ProcessResult result =
        Vfsunpack({"pack", dir / "data", dir / "new.vfs", "--like", archive, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The entries hold 13 + 4 + 1 + 0 = 18 bytes; the unnamed one counts as old, not new.
    EXPECT_EQ(result.out, "Packed 4 entries, 18 bytes, into " + (dir / "new.vfs") + "; 0 new, 0 of " + archive +
                              "'s entries left out\n");
    EXPECT_EQ(ReadFile(dir / "new.vfs"), ReadFile(archive));
}

TEST_F(CliPackTest, TellsWhatIsNotInTheNamesListAndWhatIsLeftOut)
{
    WriteFile(dir / "data/added.txt", "new");
    fs::remove(dir / "data/empty.bin");
    // Runs inside the folder with relative paths, so that the messages repeat data.vfs and new.vfs
    // as typed.
    const ProcessResult result = Vfsunpack(
        {"pack", "data", "new.vfs", "--like", "data.vfs", "--names", names, "--separator", "\\"}, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err,
              "vfsunpack: warning: \"empty.bin\" has no file in the folder; it is left out.\n"
              "vfsunpack: warning: \"added.txt\" is not in the names list; hashed as it stands.\n");
    // One entry goes and one comes, so there are still four; the bytes are 18 - 0 + 3 = 21.
    EXPECT_EQ(result.out, "Packed 4 entries, 21 bytes, into new.vfs; 1 new, 1 of data.vfs's entries left out\n");
}

TEST_F(CliPackTest, RefusalsEndWithStatusOneAndLeaveTheArchive)
{
    const std::string before = ReadFile(archive);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // --force lets an existing archive be replaced, but not the one that --like reads.
    const std::vector<Case> cases = {
        {{"pack", "data", "data.vfs"}, "vfsunpack: The archive \"data.vfs\" exists; --force replaces it.\n"},
        {{"pack", "data", "data.vfs", "--like", "data.vfs", "--force"},
         "vfsunpack: The archive \"data.vfs\" is the old archive \"data.vfs\" itself; pack writes a new archive, "
         "never the one it reads.\n"},
        {{"pack", "data", "data/inside.vfs"},
         "vfsunpack: The archive \"data/inside.vfs\" would lie inside \"data\", the folder it is packed from.\n"},
    };
    for (const Case &c : cases) {
        const ProcessResult result = Vfsunpack(c.args, dir.path().string());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(result.out, "");
    }
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"data", "data.vfs", "names.list"}));
}

TEST_F(CliPackTest, UsageErrorsEndWithStatusTwo)
{
    // The last four rows are a separator that is not accepted, --keep-missing without --like,
    // --like without its value, and an option pack does not take.
    const std::vector<std::vector<std::string>> lines = {
        {"pack"},
        {"pack", "data"},
        {"pack", "data", "a.vfs", "b.vfs"},
        {"pack", "data", "a.vfs", "--separator", ":"},
        {"pack", "data", "a.vfs", "--keep-missing"},
        {"pack", "data", "a.vfs", "--like"},
        {"pack", "data", "a.vfs", "--out", "x"},
    };
    for (const std::vector<std::string> &line : lines) {
        const ProcessResult result = Vfsunpack(line, dir.path().string());
        EXPECT_EQ(result.status, 2) << line.back();
        EXPECT_NE(result.err.find("Usage:"), std::string::npos) << line.back();
    }
    EXPECT_FALSE(fs::exists(dir / "a.vfs"));
}

TEST_F(CliPackTest, HelpNamesEveryOption)
{
    const ProcessResult result = Vfsunpack({"pack", "--help"});
    EXPECT_EQ(result.status, 0);
    for (const char *option : {"--like", "--keep-missing", "--names", "--separator", "--force", "--quiet"})
        EXPECT_NE(result.out.find(option), std::string::npos) << option;
}

// The system refuses to let the file grow past 32 KiB, as a full disk or a quota would.
TEST_F(CliPackTest, AWriteRefusedHalfwayLeavesTheOldArchiveAndNoTemporaryFile)
{
    // 1 MiB is far above the limit of 64 blocks of 512 bytes, so the write must fail partway.
    WriteFile(dir / "data/large.bin", std::string(1 << 20, 'x'));
    const std::string before = ReadFile(archive);
    // The shell ignores SIGXFSZ, and exec keeps ignored signals ignored; otherwise the signal
    // would end the program before a write could fail with EFBIG. The path after the script
    // becomes $0 and the remaining words "$@".
    const ProcessResult result = testing::RunProcess(
        "/bin/sh",
        {"-c", "trap '' XFSZ; ulimit -f 64 && exec \"$0\" \"$@\"", VFSUNPACK_PATH, "pack", "data", "data.vfs",
         "--force", "--names", names},
        dir.path().string());
    EXPECT_EQ(result.status, 1);
    // The entry (the third in path order), the file and the system's reason, after the window's text.
    const std::string failure = "vfsunpack: Stream write error. Writing entry 3 (\"data/large.bin\") of \"data.vfs\": " +
                                platform::ErrorText(EFBIG) + ".\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap and
    // substr would throw.
    ASSERT_GE(result.err.size(), failure.size());
    EXPECT_EQ(result.err.substr(result.err.size() - failure.size()), failure);
    // Even with --force, the old archive may be replaced only once the new one is complete.
    EXPECT_EQ(ReadFile(archive), before);
    EXPECT_EQ(FolderNames(dir.path()), (std::vector<std::string>{"data", "data.vfs", "names.list"}));
}

// Lists and archives that cannot be read are named, with the system's reason where it gave one.
TEST_F(CliPackTest, ReadFailuresNameWhatCouldNotBeRead)
{
    // The header claims four records but one is written: 12 bytes of record and 1 of data follow,
    // enough for one whole record.
    WriteFile(dir / "cut.vfs", VfsWriter().add("x", "x").entryCount(4).bytes());
    // The shell can open a directory as standard input, but reading from it fails with EISDIR.
    const std::pair<std::string, std::string> cases[] = {
        {"exec \"$0\" pack data new.vfs --names - < /",
         "vfsunpack: Stream read error. Reading the names list \"-\": " + platform::ErrorText(EISDIR) + ".\n"},
        {"exec \"$0\" pack data new.vfs --like cut.vfs --names names.list",
         "vfsunpack: Stream read error. \"cut.vfs\" ends inside its table: 1 of its 4 records are there.\n"},
    };
    for (const auto &[line, told] : cases) {
        const ProcessResult result = testing::RunProcess("/bin/sh", {"-c", line, VFSUNPACK_PATH}, dir.path().string());
        EXPECT_EQ(result.status, 1) << line;
        EXPECT_EQ(result.err, told);
    }
    EXPECT_FALSE(fs::exists(dir / "new.vfs"));
}

TEST_F(CliPackTest, ShowsProgressOnATerminal)
{
    const ProcessResult result =
        testing::RunOnTerminal(VFSUNPACK_PATH, {"pack", dir / "data", dir / "new.vfs", "--names", names});
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("entry 4/4"), std::string::npos) << result.err;
    // Needs an archive name of its own: new.vfs exists by now and would be refused without
    // --force.
    const ProcessResult quiet =
        testing::RunOnTerminal(VFSUNPACK_PATH, {"pack", dir / "data", dir / "quiet.vfs", "--names", names, "--quiet"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("entry"), std::string::npos) << quiet.err;
}

}  // namespace
}  // namespace brimvale
