// A whole run over an archive: records read in step with extraction, the end of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "name_hash.h"
#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "platform.h"
#include "support/hostile_tree.h"
#include "support/installed_faults.h"
#include "support/open_files.h"
#include "support/run_modes.h"
#include "support/temp_dir.h"
#include "entry_copy.h"
#include "support/vfs_writer.h"
#include "unpack.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::OpenFileCount;
using testing::ReadFile;
using testing::TempDir;
using testing::VfsWriter;

class Recorder : public UnpackEvents {
public:
    void entryStarting(std::int32_t number, std::int32_t count) override
    {
        log.push_back("start " + std::to_string(number) + "/" + std::to_string(count));
    }
    void entryNamed(const VfsEntry &entry, const std::string &name) override
    {
        log.push_back("named " + name + " " + std::to_string(entry.Offset) + " " + std::to_string(entry.Size));
    }
    void entryDone(const VfsEntry &) override { log.push_back("done"); }
    void finishing() override { log.push_back("finishing"); }

    std::vector<std::string> log;
};


// Every run goes both ways: one entry at a time, and with the data written behind the run.
class UnpackTest : public ::testing::TestWithParam<bool> {
protected:
    UnpackOptions options() const
    {
        UnpackOptions options;
        options.overlapWrites = GetParam();
        return options;
    }

    void SetUp() override
    {
        names = NameList::FromText("textures/a.dds\nsounds\\wind.wav\ndup.bin\nreadme.txt");
        index = BuildHashIndex(names);
        archivePath = dir / "data.vfs";
        filesBefore = OpenFileCount();
    }

    UnpackResult run(const VfsWriter &writer) { return run(writer, options()); }
    UnpackResult run(const VfsWriter &writer, const UnpackOptions &options)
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

TEST_P(UnpackTest, EveryEntryIsNamedListedAndWrittenInTableOrder)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "texture").add("sounds\\wind.wav", "").add(0x0F11350Du, "unknown bytes");
    EXPECT_EQ(run(writer), UnpackResult::Unpacked);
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

TEST_P(UnpackTest, OnlyTheSelectedEntriesAreToldAndWritten)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "texture").add(0x0F11350Du, "unknown bytes").add("readme.txt", "text");
    UnpackOptions only = options();
    only.selected = [](const VfsEntry &entry, const std::string &name) {
        return entry.NameHash == 0x0F11350Du || name == "readme.txt";
    };
    EXPECT_EQ(run(writer, only), UnpackResult::Unpacked);
    const std::vector<std::string> expected = {
        "start 1/3",
        "start 2/3", "named __Unknown/0F11350D 51 13", "done",
        "start 3/3", "named readme.txt 64 4", "done",
        "finishing",
    };
    EXPECT_EQ(events.log, expected);
    EXPECT_FALSE(fs::exists(dir.path() / "data/textures"));
    EXPECT_EQ(out("__Unknown/0F11350D"), "unknown bytes");
    EXPECT_EQ(out("readme.txt"), "text");
}

TEST_P(UnpackTest, RecordsAreReadInStepWithExtraction)
{
    // Entries that point into the header and the table: after each copy the next record must
    // still come from right behind the previous one.
    VfsWriter writer(kVfsMagicReversed);
    writer.addRecord(HashName("readme.txt"), 8, 0).addRecord(HashName("textures/a.dds"), 12, 8)
        .addRecord(HashName("dup.bin"), 44, 0);
    const std::string bytes = writer.bytes();
    EXPECT_EQ(run(writer), UnpackResult::Unpacked);
    EXPECT_EQ(out("readme.txt"), bytes.substr(0, 8));
    EXPECT_EQ(out("textures/a.dds"), bytes.substr(8, 12));
    EXPECT_EQ(out("dup.bin"), bytes);
}

TEST_P(UnpackTest, TheLaterOfTwoEntriesWithOneNameWins)
{
    VfsWriter writer;
    writer.add("dup.bin", "first, and longer").add("dup.bin", "second");
    run(writer);
    EXPECT_EQ(out("dup.bin"), "second");
}

TEST_P(UnpackTest, EmptyTablesUnpackNothing)
{
    for (const std::int32_t count : {0, -1, INT32_MIN}) {
        events.log.clear();
        VfsWriter writer;
        writer.add("readme.txt", "never read").entryCount(count);
        EXPECT_EQ(run(writer), UnpackResult::Unpacked);
        EXPECT_EQ(events.log, std::vector<std::string>{"finishing"});
        EXPECT_FALSE(fs::exists(dir.path() / "data"));
    }
}

TEST_P(UnpackTest, RefusedArchivesAreClosedAndWriteNothing)
{
    const std::string cases[] = {
        std::string("\x11\x0F\x0D\x35\x01\x00\x00\x00", 8) + std::string(12, '\0'),  // another magic
        std::string(),                                                          // empty
        std::string("\x0D\x35\x11\x0F\x01\x00\x00", 7),                        // a header cut short
    };
    for (const std::string &bytes : cases) {
        testing::WriteFile(archivePath, bytes);
        EXPECT_EQ(UnpackArchive(archivePath, names, index, options(), events), UnpackResult::InvalidArchive);
        EXPECT_TRUE(events.log.empty());
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST_P(UnpackTest, AnEntryPastTheEndEndsTheRunAndClosesTheArchive)
{
    VfsWriter writer;
    writer.add("readme.txt", "fine").addRecord(HashName("textures/a.dds"), 100000, 0).add("dup.bin", "never");
    std::string bytes = writer.bytes();
    bytes += std::string(70000 - bytes.size(), 'z');
    testing::WriteFile(archivePath, bytes);
    try {
        UnpackArchive(archivePath, names, index, options(), events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_STREQ(failure.what(), "Stream read error");
    }
    // One at a time the run stops at the entry; with the data written behind it, the entries
    // after it may have been handed over before it failed, but none of them stays.
    const std::string named = "named textures/a.dds 0 100000";
    if (!GetParam())
        EXPECT_EQ(events.log.back(), named);
    else
        EXPECT_NE(std::find(events.log.begin(), events.log.end(), named), events.log.end());
    EXPECT_EQ(out("readme.txt"), "fine");
    EXPECT_EQ(out("textures/a.dds"), bytes.substr(0, kCopyChunk));
    EXPECT_FALSE(fs::exists(dir.path() / "data/dup.bin"));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(UnpackTest, ATableCutShortEndsTheRunAtTheMissingRecord)
{
    VfsWriter writer;
    writer.addRecord(HashName("readme.txt"), 0, 0).addRecord(HashName("dup.bin"), 0, 0).entryCount(INT32_MAX);
    std::string bytes = writer.bytes();
    bytes += "\x01\x02\x03";  // a piece of a third record
    testing::WriteFile(archivePath, bytes);
    try {
        UnpackArchive(archivePath, names, index, options(), events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::StreamRead);
    }
    EXPECT_EQ(events.log.back(), "start 3/2147483647");
    EXPECT_TRUE(fs::exists(dir.path() / "data/readme.txt"));
    EXPECT_TRUE(fs::exists(dir.path() / "data/dup.bin"));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(UnpackTest, AnEscapingEntryEndsTheRunAfterItIsListed)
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
    EXPECT_EQ(events.log.back(), "named ../evil 46 3");
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
    EXPECT_FALSE(fs::exists(dir.path() / "data/later.txt"));
}

TEST_P(UnpackTest, AMissingArchiveFailsWithItsFullPath)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    try {
        UnpackArchive(dir / "missing.vfs", names, index, options(), events);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.what(), "Cannot open file \"" + (dir / "missing.vfs") + "\". No such file or directory");
    }
}

TEST_P(UnpackTest, ListingOnlyWritesNothingAndAnotherRootTakesTheTree)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "texture").addRecord(1, 0xFFFFFFFFu, 0xFFFFFFF0u);
    UnpackOptions listOnly = options();
    listOnly.extract = false;
    EXPECT_EQ(run(writer, listOnly), UnpackResult::Unpacked);
    EXPECT_EQ(events.log[4], "named __Unknown/00000001 4294967280 4294967295");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));

    VfsWriter small;
    small.add("textures/a.dds", "texture");
    UnpackOptions elsewhere = options();
    elsewhere.outputRoot = dir / "elsewhere";
    run(small, elsewhere);
    EXPECT_EQ(ReadFile(dir.path() / "elsewhere/textures/a.dds"), "texture");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST(ReadVfsTableTest, GivesTheRecordsThatAreThereAndKeepsThePosition)
{
    TempDir dir;
    const std::string path = dir / "data.vfs";
    VfsWriter writer;
    writer.add("a", "1").addRecord(7, 0xFFFFFFFFu, 0xFFFFFFF0u).add("b", "22");
    const std::string bytes = writer.bytes();
    struct Case {
        const char *label;
        std::string bytes;
        std::size_t records;
    };
    const Case cases[] = {
        {"every record", bytes, 3},
        {"a count far above the records there", VfsWriter(writer).entryCount(INT32_MAX).bytes().substr(0, 8 + 36), 3},
        {"a record cut short", bytes.substr(0, 8 + 12 + 11), 1},
        {"a negative count", VfsWriter(writer).entryCount(-1).bytes(), 0},
    };
    for (const Case &c : cases) {
        testing::WriteFile(path, c.bytes);
        std::optional<OpenedArchive> archive = OpenArchive(path);
        ASSERT_TRUE(archive) << c.label;
        const std::vector<VfsEntry> table = ReadVfsTable(*archive);
        ASSERT_EQ(table.size(), c.records) << c.label;
        EXPECT_EQ(archive->file.position(), VfsHeader::kSize) << c.label;
        if (c.records == 3) {
            EXPECT_EQ(table[0].NameHash, HashName("a"));
            EXPECT_EQ(table[1].Size, 0xFFFFFFFFu);
            EXPECT_EQ(table[1].Offset, 0xFFFFFFF0u);
            EXPECT_EQ(table[2].Offset, writer.offsetOf(2));
            EXPECT_EQ(table[2].Size, 2u);
        }
    }
}

TEST(ReadNameHashesTest, GivesTheHashesOfTheRecordsThatAreThere)
{
    TempDir dir;
    const std::string path = dir / "data.vfs";
    VfsWriter three;
    three.add("a", "1").add("b", "2").add(0x0F11350Du, "3");
    const std::vector<std::uint32_t> all = {HashName("a"), HashName("b"), 0x0F11350Du};
    // More records than one read takes, so that the reads join up.
    VfsWriter many;
    std::vector<std::uint32_t> manyHashes;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        many.addRecord(i * 2654435761u, 0, 0);
        manyHashes.push_back(i * 2654435761u);
    }
    struct Case {
        const char *label;
        std::string bytes;
        std::size_t limit;
        std::optional<std::vector<std::uint32_t>> hashes;
    };
    const std::string threeBytes = three.bytes();
    const Case cases[] = {
        {"every record", threeBytes, 3, all},
        {"more records than the limit", threeBytes, 2, std::nullopt},
        {"a count above the records there", VfsWriter(three).entryCount(1000).bytes().substr(0, 8 + 12 * 3), 3, all},
        {"a record cut short", threeBytes.substr(0, 8 + 12 * 2 + 5), 3, std::vector<std::uint32_t>(all.begin(), all.begin() + 2)},
        {"a count below the records there", VfsWriter(three).entryCount(1).bytes(), 3, std::vector<std::uint32_t>{all[0]}},
        {"a negative count", VfsWriter(three).entryCount(-5).bytes(), 3, std::vector<std::uint32_t>{}},
        {"another magic", "\x11\x0F\x0D\x35" + threeBytes.substr(4), 3, std::nullopt},
        {"a header cut short", threeBytes.substr(0, 7), 3, std::nullopt},
        {"many records", many.bytes(), 10000, manyHashes},
    };
    for (const Case &c : cases) {
        testing::WriteFile(path, c.bytes);
        std::optional<OpenedArchive> archive = OpenArchive(path);
        if (!archive) {
            EXPECT_EQ(c.hashes, std::nullopt) << c.label << ": refused";
            continue;
        }
        archive->file.seek(20);
        EXPECT_EQ(ReadNameHashes(*archive, c.limit), c.hashes) << c.label;
        EXPECT_EQ(archive->file.position(), 20u) << c.label;
    }
}

TEST_P(UnpackTest, TheTableIsReadWhereItLiesWhereverTheArchiveStands)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "texture").add("readme.txt", "text");
    writer.writeTo(archivePath);
    std::optional<OpenedArchive> archive = OpenArchive(archivePath);
    ASSERT_TRUE(archive);
    archive->file.seek(3);
    UnpackOpenedArchive(*archive, names, index, options(), events);
    const std::vector<std::string> expected = {
        "start 1/2", "named textures/a.dds 32 7", "done",
        "start 2/2", "named readme.txt 39 4", "done",
        "finishing",
    };
    EXPECT_EQ(events.log, expected);
    EXPECT_EQ(out("readme.txt"), "text");
}

// Every path below `root` with its bytes ("<folder>" for folders).
std::map<std::string, std::string> Tree(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).generic_string();
        tree[relative] = item.is_directory() ? "<folder>" : ReadFile(item.path());
    }
    return tree;
}

// A run of many entries, long enough for the data to be written behind it while later files are
// made, with one entry in the middle that fails. Both ways of running must leave the very same
// tree: the entries before it whole, the failing one as its failure leaves it, nothing after it.
class FailureInTheMiddleTest : public ::testing::Test {
protected:
    static constexpr std::size_t kEntries = 120;
    static constexpr std::size_t kFailing = 80;

    static std::string NameOf(std::size_t i)
    {
        if (i == 31)
            return NameOf(30);  // the same file twice in a row: the second replaces the first
        // Built by appending: GCC 12 warns falsely about a literal put before a temporary string.
        std::string name;
        if (i >= 60) {
            name = "late/n";  // a folder first needed mid-run
        } else {
            name = "f";
            name += std::to_string(i % 5);
            name += "/n";
        }
        name += std::to_string(i);
        name += ".bin";
        return name;
    }
    static std::string DataOf(std::size_t i) { return std::string(100 + i, static_cast<char>('a' + i % 26)); }
    // A file in a folder of the name of the entry before it, which is a file.
    static constexpr const char *kUnderAFile = "late/n79.bin/under";
    static_assert(kFailing == 80);

    // The archive, with `failing` taking the place of entry kFailing when given.
    VfsWriter writer(const std::function<void(VfsWriter &)> &failing) const
    {
        VfsWriter w;
        for (std::size_t i = 0; i < kEntries; ++i) {
            if (i == kFailing && failing)
                failing(w);
            else
                w.add(NameOf(i), DataOf(i));
        }
        return w;
    }

    // True when `tree` is what a run one entry at a time leaves when entry `k`, at or before
    // `last`, fails while it is written: every entry before it whole, its own file holding the
    // start of its data, nothing of any entry after it.
    static bool LeftByAFailureAtOrBefore(const std::map<std::string, std::string> &tree, std::size_t last)
    {
        for (std::size_t k = 0; k <= last; ++k) {
            const auto failing = tree.find(NameOf(k));
            if (failing == tree.end() || DataOf(k).rfind(failing->second, 0) != 0)
                continue;
            std::map<std::string, std::string> expected;
            for (std::size_t i = 0; i <= k; ++i) {
                const std::string name = NameOf(i);
                expected[name] = i < k ? DataOf(i) : failing->second;
                for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
                    expected[name.substr(0, slash)] = "<folder>";
            }
            if (expected == tree)
                return true;
        }
        return false;
    }

    // Runs the archive in `folder`, with `faults` installed, and returns the failure's text.
    std::string runFailing(const std::string &folder, const VfsWriter &archive, bool behind,
                           const std::function<void(const fs::path &)> &prepare, platform::IoFaults *faults)
    {
        const fs::path where = dir.path() / folder;
        fs::create_directories(where / "data");
        if (prepare)
            prepare(where / "data");
        archive.writeTo((where / "data.vfs").string());
        UnpackOptions options;
        options.overlapWrites = behind;
        Recorder events;
        const testing::InstalledFaults installed(faults);
        try {
            UnpackArchive((where / "data.vfs").string(), names, index, options, events);
        } catch (const Failure &failure) {
            return failure.what();
        }
        ADD_FAILURE() << "no failure";
        return {};
    }

    void SetUp() override
    {
        std::string text;
        for (std::size_t i = 0; i < kEntries; ++i)
            text += NameOf(i) + "\n";
        names = NameList::FromText(text + "../evil\n" + kUnderAFile + "\n");
        index = BuildHashIndex(names);
        filesBefore = OpenFileCount();
    }

    TempDir dir;
    NameList names;
    HashIndex index;
    std::size_t filesBefore = 0;
};

TEST_F(FailureInTheMiddleTest, LeavesTheSameTreeWhetherDataIsWrittenBehindOrNot)
{
    std::uint64_t bytesBefore = 0;
    for (std::size_t i = 0; i < kFailing; ++i)
        bytesBefore += DataOf(i).size();
    testing::FullDisk fullDisk(bytesBefore + 50);
    const std::string failingPath = "late/n" + std::to_string(kFailing) + ".bin";

    struct Case {
        const char *label;
        std::function<void(VfsWriter &)> failing;
        std::function<void(const fs::path &)> prepare;
        std::string text;          // the failure's text, after the output root's path
        std::optional<std::string> failingBytes;  // what the failing entry's file holds, if there is one
        // The fault is met by whichever entry writes first once it is there, not by one entry:
        // written behind the run, that may be an earlier entry than one at a time.
        bool diskWide = false;
        platform::IoFaults *faults = nullptr;  // installed for each run
    };
    const std::string tooLong(70000, 'x');
    const Case cases[] = {
        {"data past the end of the archive",
         [&](VfsWriter &w) { w.addRecord(HashName(failingPath), 0xFFFFFFF0u, 8); }, nullptr,
         "Stream read error", std::string()},  // the archive is shorter than one whole chunk
        {"an escaping name", [](VfsWriter &w) { w.add("../evil", "bad"); }, nullptr,
         "Entry \"../evil\" lies outside the output folder", std::nullopt},
        {"a full disk", [&](VfsWriter &w) { w.add(failingPath, DataOf(kFailing)); },
         [&](const fs::path &) { fullDisk.setRoom(bytesBefore + 50); }, "Stream write error",
         DataOf(kFailing).substr(0, 50), true, &fullDisk},
#if !defined(_WIN32)
        // Written behind the run, the folder may be made while the file of that name is still
        // on its way: the file must win, as it does one entry at a time.
        {"a folder where the entry before put a file", [](VfsWriter &w) { w.add(kUnderAFile, "under"); }, nullptr,
         "Cannot create file", std::nullopt},
        {"a file that cannot be replaced", [&](VfsWriter &w) { w.add(failingPath, DataOf(kFailing)); },
         [&](const fs::path &root) {
             fs::create_directories(root / "late");
             testing::WriteFile(root / failingPath, "keep");
             fs::permissions(root / failingPath, fs::perms::owner_read);
         },
         "Cannot create file", std::string("keep")},
#endif
    };
    for (const Case &c : cases) {
        const VfsWriter archive = writer(c.failing);
        const std::string oneAtATime = runFailing(std::string(c.label) + "/one", archive, false, c.prepare, c.faults);
        const std::string behind = runFailing(std::string(c.label) + "/behind", archive, true, c.prepare, c.faults);
        EXPECT_EQ(oneAtATime.rfind(c.text, 0), 0u) << c.label << ": " << oneAtATime;
        EXPECT_EQ(behind, std::regex_replace(oneAtATime, std::regex("/one/"), "/behind/")) << c.label;

        const auto tree = Tree(dir.path() / c.label / "one" / "data");
        const auto behindTree = Tree(dir.path() / c.label / "behind" / "data");
        if (c.diskWide) {
            // Entries of other folders are written beside the failing one, and one of them may
            // meet the full disk first: the tree is then the one a run one entry at a time leaves
            // when that one fails.
            EXPECT_TRUE(LeftByAFailureAtOrBefore(tree, kFailing)) << c.label;
            EXPECT_TRUE(LeftByAFailureAtOrBefore(behindTree, kFailing)) << c.label;
        } else {
            EXPECT_EQ(behindTree, tree) << c.label;
        }
        for (std::size_t i = 0; i < kEntries; ++i) {
            const auto file = tree.find(NameOf(i));
            if (i < kFailing && i != 30) {
                ASSERT_NE(file, tree.end()) << c.label << " " << i;
                EXPECT_EQ(file->second, DataOf(i)) << c.label << " " << i;
            } else if (i > kFailing) {
                EXPECT_EQ(file, tree.end()) << c.label << " " << i;
            }
        }
        const auto failed = tree.find(failingPath);
        if (!c.failingBytes)
            EXPECT_EQ(failed, tree.end()) << c.label;
        else if (failed == tree.end())
            ADD_FAILURE() << c.label << ": no file for the failing entry";
        else
            EXPECT_EQ(failed->second, *c.failingBytes) << c.label;
        EXPECT_EQ(OpenFileCount(), filesBefore) << c.label;
    }
}

// A long table whose entries go to many folders in turn, as real archives mix them, with the same
// file named twice far apart: the writers hold queued entries of every folder at once. The tree,
// and a failure late in the table, are those of a run one entry at a time, on any number of
// threads.
TEST(InterleavedFoldersTest, LeaveTheTreeOfARunOneEntryAtATime)
{
    constexpr std::size_t kEntries = 2000;
    constexpr std::size_t kFolders = 24;
    constexpr std::size_t kFailing = 1700;
    const auto nameOf = [](std::size_t i) {
        const std::size_t n = i % 500 == 250 ? i - 200 : i;  // the file of an entry 200 before
        const std::size_t folder = n * 7 % kFolders;
        // Built by appending: GCC 12 warns falsely about a literal put before a temporary string.
        std::string name = "d";
        if (n > kFailing && n % 10 == 0) {
            // Folders first needed after the failing entry, made while it may be on its way.
            name = "new";
            name += std::to_string(n);
            name += "/x/f.bin";
            return name;
        }
        name += std::to_string(folder);
        if (folder % 3 == 0)
            name += "/sub";
        name += "/f";
        name += std::to_string(n);
        name += ".bin";
        return name;
    };
    const auto dataOf = [](std::size_t i) {
        return std::string(i % 97 == 0 ? 70000 + i : i % 900, static_cast<char>('a' + i % 26));
    };
    std::string text;
    for (std::size_t i = 0; i < kEntries; ++i)
        text += nameOf(i) + "\n";
    const NameList names = NameList::FromText(text);
    const HashIndex index = BuildHashIndex(names);

    struct Case {
        const char *label;
        bool failing;
    };
    struct Mode {
        const char *label;
        bool overlapWrites;
        std::size_t writers;
    };
    const Mode modes[] = {{"one", false, 0}, {"two", true, 2}, {"four", true, 4}};
    TempDir dir;
    const std::size_t filesBefore = OpenFileCount();
    for (const Case &c : {Case{"all written", false}, Case{"a read that fails late", true}}) {
        VfsWriter archive;
        for (std::size_t i = 0; i < kEntries; ++i) {
            if (c.failing && i == kFailing)
                archive.addRecord(HashName(nameOf(i)), 0xFFFFFFF0u, 8);  // the whole archive copied first
            else
                archive.add(nameOf(i), dataOf(i));
        }
        std::map<std::string, std::string> first;
        std::string firstFailure;
        for (const Mode &mode : modes) {
            const fs::path where = dir.path() / c.label / mode.label;
            fs::create_directories(where);
            archive.writeTo((where / "data.vfs").string());
            UnpackOptions options;
            options.overlapWrites = mode.overlapWrites;
            options.writers = mode.writers;
            Recorder events;
            std::string failure;
            try {
                UnpackArchive((where / "data.vfs").string(), names, index, options, events);
            } catch (const Failure &caught) {
                failure = caught.what();
            }
            EXPECT_EQ(failure.empty(), !c.failing) << c.label << ", " << mode.label << ": " << failure;
            const std::map<std::string, std::string> tree = Tree(where / "data");
            if (mode.writers == 0) {
                first = tree;
                firstFailure = failure;
                EXPECT_EQ(tree.count(nameOf(c.failing ? kFailing - 1 : kEntries - 1)), 1u) << c.label;
                EXPECT_EQ(tree.count(nameOf(kFailing + 1)), c.failing ? 0u : 1u) << c.label;
            } else {
                EXPECT_TRUE(tree == first) << c.label << ", " << mode.label << ": another tree";
                EXPECT_EQ(failure, firstFailure) << c.label << ", " << mode.label;
            }
            EXPECT_EQ(OpenFileCount(), filesBefore) << c.label << ", " << mode.label;
        }
    }
}

// A failing first entry, then pairs of entries, each pair in a folder the run makes for it and a
// folder made inside that one: whenever the failure is met, every folder made for the entries
// after it goes again, the inner ones first, as a run one entry at a time never makes them. When
// it is met depends on the threads, so the run is made many times.
TEST(InterleavedFoldersTest, FoldersMadeInsideFoldersMadeAheadGoWithAFailureBeforeThem)
{
    constexpr int kPairs = 399;
    constexpr int kRounds = 12;
    VfsWriter archive;
    archive.addRecord(HashName("bad.dat"), 0xFFFFFFF0u, 8);
    std::string text = "bad.dat\n";
    for (int k = 1; k <= kPairs; ++k) {
        // Built a piece at a time: GCC 12 warns (wrongly) about a copy in a chain of + here.
        std::string folder = "d";
        folder += std::to_string(k);
        for (const char *rest : {"/x", "/e/x"}) {
            const std::string name = folder + rest;
            archive.add(name, name);
            text += name + "\n";
        }
    }
    const NameList names = NameList::FromText(text);
    const HashIndex index = BuildHashIndex(names);
    TempDir dir;
    archive.writeTo(dir / "data.vfs");
    const std::size_t filesBefore = OpenFileCount();
    const auto run = [&](const std::string &folder, std::size_t writers) {
        UnpackOptions options;
        options.outputRoot = dir / folder;
        options.overlapWrites = writers > 0;
        options.writers = writers;
        Recorder events;
        EXPECT_THROW(UnpackArchive(dir / "data.vfs", names, index, options, events), Failure) << folder;
        return Tree(dir.path() / folder);
    };
    const std::map<std::string, std::string> oneAtATime = run("one", 0);
    EXPECT_EQ(oneAtATime, (std::map<std::string, std::string>{{"bad.dat", ""}}));
    for (int round = 0; round < kRounds; ++round) {
        for (const std::size_t writers : {std::size_t{2}, std::size_t{4}, std::size_t{64}}) {
            const std::string folder = "round" + std::to_string(round) + "-" + std::to_string(writers);
            EXPECT_EQ(run(folder, writers), oneAtATime) << folder;
        }
    }
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

#if !defined(_WIN32)  // fork, FIFOs and POSIX permissions
// Runs into a tree that others can change while the run goes on, and that may hold the archive
// itself: whatever is planted or swapped between two entries, nothing outside the output folder
// changes, the archive stays as it was, and other links to a replaced file keep their contents.
class HostileTreeTest : public testing::HostileTree<TempDir> {
protected:
    HostileTreeTest() : HostileTree(OpenFileCount) {}
};

TEST_P(HostileTreeTest, TheArchiveIsNeverAnOutputFile)
{
    // The archive in its own output folder, under its own name, through a hard link, through a
    // symbolic link: each entry that would replace it creates nothing and ends the run.
    struct Case {
        const char *label;
        std::string entry;
        std::function<void(const std::string &archive)> prepare;
    };
    const Case cases[] = {
        {"its own name", "data.vfs", nullptr},
        {"a hard link to it", "copy.vfs",
         [&](const std::string &archive) { fs::create_hard_link(archive, root() + "copy.vfs"); }},
        {"a link to it", "sub/alias.vfs",
         [&](const std::string &) {
             fs::create_directories(root() + "sub");
             fs::create_symlink("../data.vfs", root() + "sub/alias.vfs");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        expectArchiveKept(c.entry, c.prepare);
    }
}

TEST_P(HostileTreeTest, AReplacedFileLeavesItsOtherLinksAlone)
{
    // A backup made with hard links, or another user's file linked into the tree.
    fs::create_directories(root() + "sub");
    fs::create_hard_link(dir.path() / "outside/victim", root() + "sub/linked.bin");
    testing::WriteFile(root() + "kept.bin", "old");
    fs::create_hard_link(root() + "kept.bin", dir.path() / "outside/backup");
    const VfsWriter writer = archiveOf({{"sub/linked.bin", "new bytes"}, {"kept.bin", "new"}});
    EXPECT_EQ(run(writer), "");
    EXPECT_EQ(ReadFile(root() + "sub/linked.bin"), "new bytes");
    EXPECT_EQ(ReadFile(root() + "kept.bin"), "new");
    EXPECT_EQ(ReadFile(dir.path() / "outside/backup"), "old");
}

TEST_P(HostileTreeTest, SpecialFilesAreNeverWrittenInto)
{
    ASSERT_EQ(::mkfifo((root() + "fifo").c_str(), 0666), 0);
    fs::create_symlink("/dev/null", root() + "null");
    const VfsWriter writer = archiveOf({{"fifo", "into a pipe"}});
    EXPECT_EQ(run(writer), "Cannot create file \"" + root() + "fifo\". File exists");
    EXPECT_TRUE(fs::is_fifo(root() + "fifo"));
    const VfsWriter toDevice = archiveOf({{"null", "into a device"}});
    EXPECT_EQ(run(toDevice), "Entry \"null\" lies outside the output folder");
}

TEST_P(HostileTreeTest, ALinkPlantedBetweenEntriesLeadsNowhere)
{
    // A folder this run made, trusted by nothing: the link planted in it is seen.
    const VfsWriter writer =
        archiveOf({{"sub/a.bin", "a"}, {"sub/victim", "planted"}, {"sub/c.bin", "c"}});
    const std::string text = run(writer, [&](const std::string &name) {
        if (name == "sub/a.bin")
            fs::create_symlink(dir.path() / "outside/victim", root() + "sub/victim");
    });
    EXPECT_EQ(text, "Entry \"sub/victim\" lies outside the output folder");
    EXPECT_EQ(ReadFile(root() + "sub/a.bin"), "a");
}

TEST_P(HostileTreeTest, AFolderSwappedForALinkBetweenEntriesLeadsNowhere)
{
    // The folder that the run walked is renamed and a link to the outside put in its place:
    // the run goes on in the folder it holds, wherever that now is, inside the tree.
    const VfsWriter writer = archiveOf({{"sub/a.bin", "a"}, {"sub/b.bin", "b"}, {"sub/deeper/c.bin", "c"}});
    const std::string text = run(writer, [&](const std::string &name) {
        if (name == "sub/a.bin") {
            fs::rename(root() + "sub", root() + "moved");
            fs::create_directory_symlink(dir.path() / "outside", root() + "sub");
        }
    });
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadFile(root() + "moved/a.bin"), "a");
    EXPECT_EQ(ReadFile(root() + "moved/b.bin"), "b");
    EXPECT_EQ(ReadFile(root() + "moved/deeper/c.bin"), "c");
    std::vector<std::string> outside;
    for (const auto &item : fs::directory_iterator(dir.path() / "outside"))
        outside.push_back(item.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"victim"});
}

TEST_P(HostileTreeTest, ASiblingThatSharesTheRootsNameIsOutside)
{
    // "out2" starts with "out", and lies beside it, not in it.
    fs::create_directories(dir.path() / "work/data2");
    fs::create_directory_symlink("../data2", root() + "relative");
    fs::create_directory_symlink(dir.path() / "work/data2", root() + "absolute");
    for (const std::string name : {"relative/x", "absolute/x"}) {
        const VfsWriter writer = archiveOf({{name, "escaped"}});
        EXPECT_EQ(run(writer), "Entry \"" + name + "\" lies outside the output folder");
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "work/data2"));
}

TEST_P(HostileTreeTest, AbsoluteLinksThatStayInsideAreFollowed)
{
    fs::create_directories(root() + "real");
    fs::create_directory_symlink(fs::canonical(root() + "real"), root() + "alias");
    const VfsWriter writer = archiveOf({{"alias/x.bin", "through the link"}});
    EXPECT_EQ(run(writer), "");
    EXPECT_EQ(ReadFile(root() + "real/x.bin"), "through the link");
}

INSTANTIATE_TEST_SUITE_P(Mode, HostileTreeTest, ::testing::Bool(), testing::RunModeName);

#endif

// A run stopped by the user: the entries done are whole, nothing is left half made.
TEST_P(UnpackTest, AStoppedRunLeavesOnlyWholeFiles)
{
    VfsWriter writer;
    std::string text;
    for (int i = 0; i < 60; ++i) {
        // Built by appending: GCC 12 warns falsely about a literal put before a temporary string.
        std::string name = "f";
        name += std::to_string(i % 3);
        name += "/n";
        name += std::to_string(i);
        writer.add(name, std::string(200 + static_cast<std::size_t>(i), 'x'));
        text += name + "\n";
    }
    names = NameList::FromText(text);
    index = BuildHashIndex(names);
    UnpackOptions stopping = options();
    int asked = 0;
    stopping.stopRequested = [&] { return ++asked > 40; };
    writer.writeTo(archivePath);
    EXPECT_THROW(UnpackArchive(archivePath, names, index, stopping, events), RunStopped);
    EXPECT_EQ(events.log.back(), "done");
    // Written behind the run, the entries told done may still have been queued: what stays is
    // the entries before the first one not written, as a run stopped one entry at a time leaves.
    std::set<unsigned long> written;
    if (fs::exists(dir.path() / "data")) {
        for (const auto &item : fs::recursive_directory_iterator(dir.path() / "data")) {
            if (!item.is_regular_file())
                continue;
            const std::string name = item.path().filename().string();
            written.insert(std::stoul(name.substr(1)));
            EXPECT_EQ(fs::file_size(item.path()), 200u + std::stoul(name.substr(1))) << name;
        }
    }
    EXPECT_EQ(written.empty() ? 0 : *written.rbegin() + 1, written.size()) << "not the first entries";
    if (!GetParam()) {
        EXPECT_EQ(written.size(), 40u);
    }
    EXPECT_LE(written.size(), 40u);
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Mode, UnpackTest, ::testing::Bool(), testing::RunModeName);

}  // namespace
}  // namespace brimvale
