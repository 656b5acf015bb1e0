// A whole run over an archive: records read in step with extraction, the end of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "hashlib/name_hash.h"
#include "names/hash_index.h"
#include "names/name_list.h"
#include "platform/failure.h"
#include "support/open_files.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "vfs/unpack.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::OpenFileCount;
using testing::ReadFile;
using testing::TempDir;
using testing::VfsWriter;

// Runs UnpackArchive over archives built by the tests and checks the order of the events, the
// files written and, in several tests, that no file stays open. The fixture keeps `data.vfs` in a
// temporary folder of its own, and by default the output lands in `data` beside it. Recorder turns
// each callback into a line of text, so the log shows how far a run came before it ended or
// failed.
class Recorder : public UnpackEvents {
public:
    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        log.push_back("start " + std::to_string(number) + "/" + std::to_string(count));
    }
    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        // Offset comes before size here, while addRecord takes the size first: addRecord(hash,
        // 100000, 0) is logged as "0 100000".
        log.push_back("named " + name + " " + std::to_string(entry.Offset) + " " + std::to_string(entry.Size));
    }
    void entryDone(const VfsEntry &) override { log.push_back("done"); }
    void finishing() override { log.push_back("finishing"); }

    std::vector<std::string> log;
};


class UnpackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = NameList::FromText("textures/a.dds\nsounds\\wind.wav\ndup.bin\nreadme.txt");
        index = BuildHashIndex(names);
        archivePath = dir / "data.vfs";
        // Counted before a run opens the archive, so an equal count afterwards shows that the run
        // gave back its files.
        filesBefore = OpenFileCount();
    }

    // Every call writes to the same archive path and adds to the same log; a test that runs more
    // than once clears the log itself where it compares the whole of it.
    UnpackResult run(const VfsWriter &writer, UnpackOptions options = {})
    {
        writer.writeTo(archivePath);
        return UnpackArchive(archivePath, names, index, options, events);
    }

    Failure runFailing(const VfsWriter &writer)
    {
        try {
            run(writer);
        } catch (const Failure &failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return Failure(FailureKind::StreamRead, "none");
    }

    std::string out(const std::string &relative) const { return ReadFile(dir.path() / "data" / relative); }

    TempDir dir;
    NameList names;
    HashIndex index;
    std::string archivePath;
    Recorder events;
    std::size_t filesBefore = 0;
};

TEST_F(UnpackTest, EveryEntryIsNamedListedAndWrittenInTableOrder)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "texture").add("sounds\\wind.wav", "").add(0x0F11350Du, "unknown bytes");
    EXPECT_EQ(run(writer), UnpackResult::Unpacked);
    // Data starts at 44: 8 bytes of header and three records of 12. The 7 bytes of "texture" put
    // the next entry at 51, and as that one is empty the third starts at 51 too. The third hash
    // belongs to no listed name, so its eight hex digits serve as the file name under __Unknown.
    const std::vector<std::string> expected = {
        "start 1/3", "named textures/a.dds 44 7", "done",
        "start 2/3", "named sounds\\wind.wav 51 0", "done",
        "start 3/3", "named __Unknown/0F11350D 51 13", "done",
        "finishing",
    };
    EXPECT_EQ(events.log, expected);
    EXPECT_EQ(out("textures/a.dds"), "texture");
    EXPECT_EQ(out("sounds/wind.wav"), "");
    EXPECT_EQ(out("__Unknown/0F11350D"), "unknown bytes");
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_F(UnpackTest, RecordsAreReadInStepWithExtraction)
{
    // Entries that point into the header and the table: after each copy the next record must
    // still come from right behind the previous one.
    VfsWriter writer(kVfsMagicReversed);
    // After the hash come size and offset. The file is 8 + 3 * 12 = 44 bytes long, so the entries
    // copy the header, the first record (bytes 8 to 19) and the whole file. The first copy ends at
    // byte 8 while the second record starts at 20: reading on from where a copy stopped would give
    // the wrong record.
    writer.addRecord(HashName("readme.txt"), 8, 0).addRecord(HashName("textures/a.dds"), 12, 8)
        .addRecord(HashName("dup.bin"), 44, 0);
    const std::string bytes = writer.bytes();
    EXPECT_EQ(run(writer), UnpackResult::Unpacked);
    EXPECT_EQ(out("readme.txt"), bytes.substr(0, 8));
    EXPECT_EQ(out("textures/a.dds"), bytes.substr(8, 12));
    EXPECT_EQ(out("dup.bin"), bytes);
}

TEST_F(UnpackTest, TheLaterOfTwoEntriesWithOneNameWins)
{
    VfsWriter writer;
    // The first text is the longer one, so a second write that did not cut the file to its own
    // length would leave a visible tail.
    writer.add("dup.bin", "first, and longer").add("dup.bin", "second");
    run(writer);
    EXPECT_EQ(out("dup.bin"), "second");
}

TEST_F(UnpackTest, EmptyTablesUnpackNothing)
{
    for (const std::int32_t count : {0, -1, INT32_MIN}) {
        events.log.clear();
        VfsWriter writer;
        // A record and its data are present, so only the count in the header keeps the entry from
        // being unpacked. Negative counts behave like zero: the run succeeds, reports finishing
        // and does not even make the output folder.
        writer.add("readme.txt", "never read").entryCount(count);
        EXPECT_EQ(run(writer), UnpackResult::Unpacked);
        EXPECT_EQ(events.log, std::vector<std::string>{"finishing"});
        EXPECT_FALSE(fs::exists(dir.path() / "data"));
    }
}

TEST_F(UnpackTest, RefusedArchivesAreClosedAndWriteNothing)
{
    // Lengths are passed explicitly because the bytes contain zeros, where a plain C string would
    // end. The first case has room for a header and one record, so it is not refused for being
    // short; the last has 7 of the header's 8 bytes.
    const std::string cases[] = {
        std::string("\x11\x0F\x0D\x35\x01\x00\x00\x00", 8) + std::string(12, '\0'),  // another magic
        std::string(),                                                          // empty
        std::string("\x0D\x35\x11\x0F\x01\x00\x00", 7),                        // a header cut short
    };
    for (const std::string &bytes : cases) {
        testing::WriteFile(archivePath, bytes);
        EXPECT_EQ(UnpackArchive(archivePath, names, index, {}, events), UnpackResult::InvalidArchive);
        // Refusal is a return value, not a Failure, and comes before any event: finishing is not
        // reported either.
        EXPECT_TRUE(events.log.empty());
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST_F(UnpackTest, AnEntryPastTheEndEndsTheRunAndClosesTheArchive)
{
    VfsWriter writer;
    writer.add("readme.txt", "fine").addRecord(HashName("textures/a.dds"), 100000, 0).add("dup.bin", "never");
    std::string bytes = writer.bytes();
    // The padding makes the archive 70000 bytes long, enough for a large part of the second entry
    // but not for the 100000 bytes it claims from offset 0.
    bytes += std::string(70000 - bytes.size(), 'z');
    testing::WriteFile(archivePath, bytes);
    try {
        UnpackArchive(archivePath, names, index, {}, events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_STREQ(failure.what(), "Stream read error");
    }
    EXPECT_EQ(events.log.back(), "named textures/a.dds 0 100000");
    EXPECT_EQ(out("readme.txt"), "fine");
    // What was copied before the failure stays on disk: 61440 bytes. The other 70000 - 61440 =
    // 8560 bytes that the archive still held are not written.
    EXPECT_EQ(out("textures/a.dds"), bytes.substr(0, 61440));
    EXPECT_FALSE(fs::exists(dir.path() / "data/dup.bin"));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_F(UnpackTest, ATableCutShortEndsTheRunAtTheMissingRecord)
{
    VfsWriter writer;
    // Two records of empty entries stand behind a count of 2147483647. With the 3 stray bytes the
    // file is 8 + 24 + 3 = 35 bytes long and ends inside the third record.
    writer.addRecord(HashName("readme.txt"), 0, 0).addRecord(HashName("dup.bin"), 0, 0).entryCount(INT32_MAX);
    std::string bytes = writer.bytes();
    bytes += "\x01\x02\x03";  // a piece of a third record
    testing::WriteFile(archivePath, bytes);
    try {
        UnpackArchive(archivePath, names, index, {}, events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::StreamRead);
    }
    // An entry's start is reported before its record is read, so the third start is the last line.
    // The two empty entries before it have already become files.
    EXPECT_EQ(events.log.back(), "start 3/2147483647");
    EXPECT_TRUE(fs::exists(dir.path() / "data/readme.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "data/dup.bin"));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_F(UnpackTest, AnEscapingEntryEndsTheRunAfterItIsListed)
{
    names = NameList::FromText("readme.txt\n../evil\nlater.txt");
    index = BuildHashIndex(names);
    VfsWriter writer;
    writer.add("readme.txt", "ok").add("../evil", "bad").add("later.txt", "never");
    try {
        run(writer);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_STREQ(failure.what(), "Entry \"../evil\" lies outside the output folder");
    }
    // The data begins at 44 and "ok" takes 2 bytes, hence 46. The name is reported before the path
    // is refused, so the log ends with the offending entry.
    EXPECT_EQ(events.log.back(), "named ../evil 46 3");
    // From `data`, the name "../evil" would lead here, directly into the temporary folder.
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
    EXPECT_FALSE(fs::exists(dir.path() / "data/later.txt"));
}

TEST_F(UnpackTest, AMissingArchiveFailsWithItsFullPath)
{
#if defined(_WIN32)
    // GTEST_SKIP returns from the test body, so the checks below do not run on Windows.
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    try {
        UnpackArchive(dir / "missing.vfs", names, index, {}, events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.what(), "Cannot open file \"" + (dir / "missing.vfs") + "\". No such file or directory");
    }
}

TEST_F(UnpackTest, ListingOnlyWritesNothingAndAnotherRootTakesTheTree)
{
    VfsWriter writer;
    // Size and offset are close to the 32-bit limit and far past the end of this archive. Listing
    // must print them unsigned and must not try to read the data.
    writer.add("textures/a.dds", "texture").addRecord(1, 0xFFFFFFFFu, 0xFFFFFFF0u);
    UnpackOptions listOnly;
    listOnly.extract = false;
    EXPECT_EQ(run(writer, listOnly), UnpackResult::Unpacked);
    // Index 4 follows start, named and done of the first entry and start of the second; done is
    // reported even when nothing is extracted.
    EXPECT_EQ(events.log[4], "named __Unknown/00000001 4294967280 4294967295");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));

    VfsWriter small;
    small.add("textures/a.dds", "texture");
    UnpackOptions elsewhere;
    // The root is given without a trailing separator, and the tree must still go inside that
    // folder.
    elsewhere.outputRoot = dir / "elsewhere";
    run(small, elsewhere);
    EXPECT_EQ(ReadFile(dir.path() / "elsewhere/textures/a.dds"), "texture");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

}  // namespace
}  // namespace brimvale
