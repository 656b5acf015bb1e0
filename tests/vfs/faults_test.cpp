// Faults on the way to disk: a disk that fills up, a read that fails, an output folder that goes
// away or turns into a file, an output file that cannot be replaced. Each ends the run with its
// text, leaves what was written, and closes the archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#if !defined(_WIN32)
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "entry_copy.h"
#include "platform.h"
#include "support/installed_faults.h"
#include "support/open_files.h"
#include "support/ordered_faults.h"
#include "support/run_modes.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "unpack.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::OpenFileCount;
using testing::ReadFile;
using testing::TempDir;


// Lets `budget` bytes of reads or writes through, then nothing more: a disk that is full, a
// medium that stops answering.
class Budget : public platform::IoFaults {
public:
    Budget(std::uint64_t reads, std::uint64_t writes) : m_reads(reads), m_writes(writes) {}
    std::size_t allowRead(std::size_t count) override { return take(m_reads, count); }
    std::size_t allowWrite(std::size_t count) override
    {
        const std::size_t allowed = take(m_writes, count);
        if (allowed < count) {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_writes += std::exchange(m_givenBackOnce, 0);
        }
        return allowed;
    }
    // The first write cut short gives `bytes` back to the writes after it: a disk gets back the
    // room of the files that are removed after it filled up.
    void giveBackOnce(std::uint64_t bytes) { m_givenBackOnce = bytes; }

private:
    // Asked by every thread that reads or writes.
    std::size_t take(std::uint64_t &left, std::size_t count)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(left, count));
        if (left != UINT64_MAX)
            left -= allowed;
        return allowed;
    }
    std::mutex m_mutex;
    std::uint64_t m_reads;
    std::uint64_t m_writes;
    std::uint64_t m_givenBackOnce = 0;
};

class AfterEachEntry : public UnpackEvents {
public:
    std::function<void(const std::string &)> action;
    void entryNamed(const VfsEntry &, const std::string &name) override { m_name = name; }
    void entryDone(const VfsEntry &) override
    {
        if (action)
            action(m_name);
    }

private:
    std::string m_name;
};

// Removes `path` and all in it, again should a file be made in it meanwhile: written behind the
// run, an entry may be on its way.
void RemoveAll(const fs::path &path)
{
    for (;;) {
        std::error_code error;
        fs::remove_all(path, error);
        if (!error)
            return;
    }
}

// Every fault is met both ways: one entry at a time, and with the data written behind the run.
class FaultsTest : public ::testing::TestWithParam<bool> {
protected:
    UnpackOptions options() const
    {
        UnpackOptions options;
        options.overlapWrites = GetParam();
        return options;
    }

    void SetUp() override
    {
        names = NameList::FromText("first.bin\nbig.bin\nlast.bin");
        index = BuildHashIndex(names);
        big.resize(100000);
        for (std::size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i % 253);
        testing::VfsWriter writer;
        writer.add("first.bin", std::string(1000, 'f')).add("big.bin", big).add("last.bin", "last");
        archive = dir / "data.vfs";
        writer.writeTo(archive);
        filesBefore = OpenFileCount();
    }

    // Runs the archive and returns the failure it ended with.
    Failure runFailing(UnpackEvents &events)
    {
        try {
            UnpackArchive(archive, names, index, options(), events);
        } catch (const Failure &failure) {
            return failure;
        }
        ADD_FAILURE() << "no failure";
        return Failure(FailureKind::StreamRead, "none");
    }

    std::string out(const std::string &name) const { return dir / ("data/" + name); }

    TempDir dir;
    NameList names;
    HashIndex index;
    std::string big;
    std::string archive;
    std::size_t filesBefore = 0;
};

TEST_P(FaultsTest, ADiskThatFillsUpInAnEntryKeepsWhatWasWritten)
{
    Budget fullDisk(UINT64_MAX, 1000 + 70000);
    // Written behind the run, the entry that finds the disk full is taken back, its 70000 bytes
    // freed, and written again by the run itself.
    if (GetParam())
        fullDisk.giveBackOnce(70000);
    const testing::InstalledFaults installed(fullDisk);
    AfterEachEntry events;
    const Failure failure = runFailing(events);
    EXPECT_STREQ(failure.what(), "Stream write error");
    EXPECT_EQ(ReadFile(out("first.bin")), std::string(1000, 'f'));
    EXPECT_EQ(ReadFile(out("big.bin")), big.substr(0, 70000));
    EXPECT_FALSE(fs::exists(out("last.bin")));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(FaultsTest, AReadThatFailsInAnEntryKeepsTheWholeChunksBeforeIt)
{
    // The header, three records, the first entry and one chunk of the second, then silence.
    Budget failingMedium(8 + 12 * 3 + 1000 + kCopyChunk + 100, UINT64_MAX);
    const testing::InstalledFaults installed(failingMedium);
    AfterEachEntry events;
    const Failure failure = runFailing(events);
    EXPECT_STREQ(failure.what(), "Stream read error");
    EXPECT_EQ(ReadFile(out("big.bin")), big.substr(0, kCopyChunk));
    EXPECT_FALSE(fs::exists(out("last.bin")));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(FaultsTest, AnOutputFolderRemovedDuringARunIsMadeAgain)
{
#if defined(_WIN32)
    GTEST_SKIP() << "Windows lets no one remove a folder the run holds; tests/windows has the Windows cases";
#endif
    AfterEachEntry events;
    events.action = [&](const std::string &name) {
        if (name == "first.bin")
            RemoveAll(dir.path() / "data");
    };
    EXPECT_EQ(UnpackArchive(archive, names, index, options(), events), UnpackResult::Unpacked);
    // Written behind the run, the first entry may still have been on its way when the folder
    // went: then it is written again, whole.
    if (!GetParam()) {
        EXPECT_FALSE(fs::exists(out("first.bin")));
    } else if (fs::exists(out("first.bin"))) {
        EXPECT_EQ(ReadFile(out("first.bin")), std::string(1000, 'f'));
    }
    EXPECT_EQ(ReadFile(out("big.bin")), big);
    EXPECT_EQ(ReadFile(out("last.bin")), "last");
}

TEST_P(FaultsTest, AnOutputFolderTurnedIntoAFileEndsTheRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    AfterEachEntry events;
    events.action = [&](const std::string &name) {
        if (name == "first.bin") {
            RemoveAll(dir.path() / "data");
            testing::WriteFile(dir.path() / "data", "now a file");
        }
    };
    const Failure failure = runFailing(events);
    // Written behind the run, the first entry may still have been on its way when the folder
    // turned into a file: then it is the one that cannot be made.
    const std::string bigFailure = "Cannot create file \"" + out("big.bin") + "\". Not a directory";
    const std::string firstFailure = "Cannot create file \"" + out("first.bin") + "\". Not a directory";
    if (!GetParam() || failure.what() != firstFailure) {
        EXPECT_EQ(failure.what(), bigFailure);
    }
    EXPECT_EQ(ReadFile(dir.path() / "data"), "now a file");
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(FaultsTest, AnOutputFileThatCannotBeReplacedEndsTheRun)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    struct Case {
        const char *label;
        std::function<void()> prepare;
        const char *text;
    };
    const Case cases[] = {
        {"read-only file",
         [&] {
             testing::WriteFile(out("big.bin"), "keep");
             fs::permissions(out("big.bin"), fs::perms::owner_read | fs::perms::others_read);
         },
         "Permission denied"},
        {"a folder of that name", [&] { fs::create_directories(out("big.bin")); }, "Is a directory"},
    };
    for (const Case &c : cases) {
        fs::remove_all(dir.path() / "data");
        fs::create_directories(dir.path() / "data");
        c.prepare();
        AfterEachEntry events;
        const Failure failure = runFailing(events);
        EXPECT_EQ(failure.what(), "Cannot create file \"" + out("big.bin") + "\". " + c.text) << c.label;
        EXPECT_FALSE(fs::exists(out("last.bin"))) << c.label;
        EXPECT_EQ(OpenFileCount(), filesBefore) << c.label;
    }
    EXPECT_TRUE(fs::is_directory(out("big.bin")));
}

// Fails every close of a file: what file systems with quotas or on a network report only then.
class FailingClose : public platform::IoFaults {
public:
    bool allowClose() override { return false; }
};

TEST_P(FaultsTest, AnErrorReportedOnlyWhenAFileIsClosedEndsTheRun)
{
    FailingClose failing;
    const testing::InstalledFaults installed(failing);
    AfterEachEntry events;
    const Failure failure = runFailing(events);
    EXPECT_STREQ(failure.what(), "Stream write error");
    // The first entry's file was the one that failed: nothing after it.
    EXPECT_EQ(ReadFile(out("first.bin")), std::string(1000, 'f'));
    EXPECT_FALSE(fs::exists(out("big.bin")));
    EXPECT_FALSE(fs::exists(out("last.bin")));
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

TEST_P(FaultsTest, AHeaderThatCannotBeReadIsAReadErrorNotAnInvalidArchive)
{
    for (const std::uint64_t readable : {0u, 5u}) {
        Budget failingMedium(readable, UINT64_MAX);
        const testing::InstalledFaults installed(failingMedium);
        AfterEachEntry events;
        const Failure failure = runFailing(events);
        EXPECT_STREQ(failure.what(), "Stream read error") << readable;
        EXPECT_FALSE(fs::exists(dir.path() / "data")) << readable;
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
#if !defined(_WIN32)
    // A real one: a regular file whose first bytes cannot be read.
    AfterEachEntry events;
    archive = "/proc/self/mem";
    const Failure failure = runFailing(events);
    EXPECT_STREQ(failure.what(), "Stream read error");
#endif
}

// The table is read a block of records at a time when the data is written behind the run: a
// record cut short, or one that cannot be read, must still end the run at that very record, with
// every entry before it written, wherever it falls in a block.
TEST_P(FaultsTest, ATableThatBreaksOffInALaterBlockEndsTheRunAtThatRecord)
{
    constexpr std::size_t kRecords = 2500;
    const auto fileOf = [](std::size_t i) { return std::string("e").append(std::to_string(i)).append(".bin"); };
    std::string listText;
    testing::VfsWriter writer;
    for (std::size_t i = 1; i <= kRecords; ++i) {
        const std::string name = fileOf(i);
        listText += name + "\n";
        writer.addRecord(HashName(name), 0, 0);  // no data: every byte read is the table's
    }
    names = NameList::FromText(listText);
    index = BuildHashIndex(names);
    const std::string table = writer.bytes();

    struct Case {
        const char *what;
        std::size_t failingRecord;  // from 1
        bool readError;             // else the file ends inside it
    };
    for (const Case &c : {Case{"cut short, first record of a block", 1025, false},
                          Case{"cut short, inside a block", 1500, false},
                          Case{"cannot be read, first record of a block", 1025, true},
                          Case{"cannot be read, inside a block", 1500, true}}) {
        SCOPED_TRACE(c.what);
        fs::remove_all(dir.path() / "data");
        const std::size_t before = 8 + 12 * (c.failingRecord - 1) + 5;  // a piece of the failing record
        testing::WriteFile(archive, c.readError ? table : table.substr(0, before));
        Budget failingMedium(c.readError ? before : UINT64_MAX, UINT64_MAX);
        const testing::InstalledFaults installed(c.readError ? &failingMedium : nullptr);
        AfterEachEntry events;
        std::size_t done = 0;
        events.action = [&done](const std::string &) { ++done; };
        const Failure failure = runFailing(events);
        EXPECT_STREQ(failure.what(), "Stream read error");
        EXPECT_EQ(done, c.failingRecord - 1);
        for (const std::size_t i : {std::size_t{1}, c.failingRecord - 1})
            EXPECT_TRUE(fs::exists(out(fileOf(i)))) << i;
        EXPECT_FALSE(fs::exists(out(fileOf(c.failingRecord))));
        std::size_t files = 0;
        for ([[maybe_unused]] const auto &file : fs::directory_iterator(dir.path() / "data"))
            ++files;
        EXPECT_EQ(files, c.failingRecord - 1);
        EXPECT_EQ(OpenFileCount(), filesBefore);
    }
}

// Written behind the run, an entry may find no room only because entries after it, written out
// of turn, took it: then it and every entry after it are written again one at a time and in
// order, as the rest of the run is. Here the disk is full only the once, so the run comes through,
// the last writes of the entries from that one on made in table order by the run's own thread.
// The run waits for the writers to meet the full disk while most entries are still to come.
TEST_P(FaultsTest, AnEntryThatFindsNoRoomIsWrittenAgainWithTheRestOneAtATime)
{
    if (!GetParam())
        GTEST_SKIP() << "one entry at a time, the first entry that finds no room ends the run";
    constexpr std::size_t kEntries = 300;
    constexpr std::size_t kNoRoom = 40;
    // Each entry's data copied in one write of a length of its own, in five folders.
    const auto nameOf = [](std::size_t i) {
        std::string name = "f";
        name += std::to_string(i % 5);
        name += "/e";
        name += std::to_string(i);
        return name;
    };
    const auto dataOf = [](std::size_t i) { return std::string(1000 + i, static_cast<char>('a' + i % 26)); };
    std::string text;
    testing::VfsWriter writer;
    for (std::size_t i = 0; i < kEntries; ++i) {
        writer.add(nameOf(i), dataOf(i));
        text += nameOf(i) + "\n";
    }
    writer.writeTo(archive);
    names = NameList::FromText(text);
    index = BuildHashIndex(names);

    testing::OrderedFaults faults;
    faults.noRoomFor(dataOf(kNoRoom).size(), 1);
    AfterEachEntry events;
    events.action = [&](const std::string &name) {
        if (name == nameOf(kNoRoom + 20)) {
            EXPECT_TRUE(faults.waitForWrite(dataOf(kNoRoom).size()));
        }
    };
    EXPECT_EQ(UnpackArchive(archive, names, index, options(), events), UnpackResult::Unpacked);
    const std::map<std::size_t, std::thread::id> lastWriters = faults.lastWriters();
    const std::vector<std::size_t> writes = faults.writes();
    std::size_t before = 0;  // where in `writes` the entry before was last written
    for (std::size_t i = 0; i < kEntries; ++i) {
        EXPECT_EQ(ReadFile(out(nameOf(i))), dataOf(i)) << i;
        if (i >= kNoRoom) {
            EXPECT_EQ(lastWriters.at(dataOf(i).size()), std::this_thread::get_id()) << i;
            const std::size_t at = static_cast<std::size_t>(
                std::find(writes.rbegin(), writes.rend(), dataOf(i).size()) - writes.rbegin());
            const std::size_t last = writes.size() - 1 - at;
            EXPECT_TRUE(i == kNoRoom || last > before) << i << " written before the entry before it";
            before = last;
        }
    }
    EXPECT_EQ(OpenFileCount(), filesBefore);
}

INSTANTIATE_TEST_SUITE_P(Mode, FaultsTest, ::testing::Bool(), testing::RunModeName);

#if !defined(_WIN32)
// Every file below `root` with its bytes.
std::map<std::string, std::string> Files(const fs::path &root)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file())
            files[fs::relative(item.path(), root).string()] = ReadFile(item.path());
    }
    return files;
}

// Runs the archive into `disk`, a small file system of its own, one entry at a time and then a
// few times with writers, and tells how the trees differ from the first one ("" when they do not).
std::string CompareOnAFullDisk(const std::string &archive, const NameList &names, const HashIndex &index,
                               const fs::path &disk)
{
    std::map<std::string, std::string> first;
    std::string firstFailure;
    for (int round = 0; round < 13; ++round) {
        UnpackOptions options;
        options.outputRoot = (disk / "out").string();
        options.overlapWrites = round > 0;
        options.writers = round == 0 ? 0 : static_cast<std::size_t>(2 + round % 3);
        AfterEachEntry events;
        std::string failure;
        try {
            UnpackArchive(archive, names, index, options, events);
        } catch (const Failure &caught) {
            failure = caught.what();
        }
        const std::map<std::string, std::string> files = Files(disk / "out");
        std::error_code error;
        fs::remove_all(disk / "out", error);
        if (round == 0) {
            first = files;
            firstFailure = failure;
            if (failure != "Stream write error")
                return "one entry at a time, the disk did not fill up: \"" + failure + "\"";
            continue;
        }
        const std::string label = std::to_string(options.writers) + " writers, round " + std::to_string(round);
        if (failure != firstFailure)
            return label + ": \"" + failure + "\"";
        if (files != first) {
            std::string text = label + ": " + std::to_string(files.size()) + " files, one at a time " +
                               std::to_string(first.size());
            for (const auto &[path, bytes] : files) {
                const auto other = first.find(path);
                if (other == first.end() || other->second != bytes)
                    return text + "; " + path + " holds " + std::to_string(bytes.size()) + " bytes";
            }
            return text;
        }
    }
    return "";
}

// A real full disk: a tmpfs of 2 MiB, mounted in a mount namespace of a child process of its own
// (root may do that; where it may not, the test is skipped). Written behind the run, entries after
// the one that fills the disk take room out of turn; the tree must still be the one a run one
// entry at a time leaves, to the bytes of the file cut short.
TEST(FullDiskTest, ARealFullDiskLeavesTheTreeOfARunOneEntryAtATime)
{
    TempDir dir;
    std::string text;
    testing::VfsWriter writer;
    for (std::size_t i = 0; i < 120; ++i) {
        std::string name = "f";
        name += std::to_string(i % 5);
        name += "/e";
        name += std::to_string(i);
        std::string data(30000 + i * 7919 % 20000, '\0');
        for (std::size_t k = 0; k < data.size(); ++k)
            data[k] = static_cast<char>((k * 31 + i) % 251);
        writer.add(name, data);
        text += name + "\n";
    }
    writer.writeTo(dir / "data.vfs");
    const NameList names = NameList::FromText(text);
    const HashIndex index = BuildHashIndex(names);
    fs::create_directories(dir.path() / "disk");

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string said;
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", (dir / "disk").c_str(), "tmpfs", 0, "size=2m") != 0)
            said = "skip: no file system of its own to be had here: " + platform::ErrorText(errno);
        else
            said = CompareOnAFullDisk(dir / "data.vfs", names, index, dir.path() / "disk");
        const ssize_t written = ::write(report[1], said.data(), said.size());
        ::_exit(written == static_cast<ssize_t>(said.size()) ? 0 : 3);
    }
    ::close(report[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    if (said.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << said.substr(6);
    EXPECT_EQ(said, "");
}
#endif

}  // namespace
}  // namespace brimvale
