// The platform layer: attributes, folders, files and their positions, error texts, paths.
#include <gtest/gtest.h>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <vector>
#if !defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <tuple>
#include <string>
#include <utility>
#include <unistd.h>
#include <vector>

#include "failure.h"
#include "platform.h"
#include "support/installed_faults.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Tries the system layer on real files, folders, links, FIFOs and pipes. Opening or creating a
// file by its path throws a Failure with the full path and the system's text, while transfers and
// the calls on an open folder return a short count, false or nothing and leave an error code to
// ask for. Faults are put under reads and writes by installing an IoFaults object for the length
// of a scope. Tests that lower a limit of the process do so in a forked child and judge it by its
// exit code, so the limit does not reach the tests after them.
TEST(PlatformTest, ErrorTextsAreTheSystemsWithoutTrailingStops)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::ErrorText(EACCES), "Permission denied");
    // Zero is no error and 99999 is no code the system knows, yet both must give some text. The
    // assertion inside returns before back() could be called on an empty string.
    for (const int code : {ENOENT, EACCES, EISDIR, ENOSPC, 0, 99999}) {
        const std::string text = platform::ErrorText(code);
        ASSERT_FALSE(text.empty());
        EXPECT_NE(text.back(), '.');
        EXPECT_NE(text.back(), ' ');
    }
}

TEST(PlatformTest, FullPathIsAbsoluteAgainstTheCurrentFolder)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    const std::string cwd = fs::current_path().string();
    EXPECT_EQ(platform::FullPath("/x/data.vfs"), "/x/data.vfs");
    EXPECT_EQ(platform::FullPath("data.vfs"), cwd + "/data.vfs");
    // The path is joined as text: the trailing slash stays, and nothing needs to exist there.
    EXPECT_EQ(platform::FullPath("a/b/"), cwd + "/a/b/");
}

TEST(PlatformTest, ExecutableFolderHoldsThisTest)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    // Callers can append a file name directly because the folder ends in a slash.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + "platform_test"));
}

TEST(PlatformTest, AttributesMarkFoldersOnly)
{
    TempDir dir;
    WriteFile(dir.path() / "file", "x");
    EXPECT_EQ(platform::FileAttributes(dir.path().string()) & platform::kDirectoryAttribute,
              platform::kDirectoryAttribute);
    // A clear folder bit alone would not prove that the file was found, so a failed query is ruled
    // out first.
    EXPECT_NE(platform::FileAttributes(dir / "file"), platform::kNoAttributes);
    EXPECT_EQ(platform::FileAttributes(dir / "file") & platform::kDirectoryAttribute, 0u);
    EXPECT_EQ(platform::FileAttributes(dir / "missing"), platform::kNoAttributes);
    EXPECT_EQ(platform::FileAttributes(""), platform::kNoAttributes);
}

TEST(PlatformTest, CreateOneFolderMakesOneLevel)
{
    TempDir dir;
    EXPECT_TRUE(platform::CreateOneFolder(dir / "a"));
    // False also comes back for a folder that is already there, so it does not mean that the
    // folder is absent.
    EXPECT_FALSE(platform::CreateOneFolder(dir / "a"));
    // The parent "b" is missing and is not made along the way.
    EXPECT_FALSE(platform::CreateOneFolder(dir / "b/c"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "a"));
}

TEST(PlatformTest, FilesKeepTheirOwnPosition)
{
    TempDir dir;
    WriteFile(dir.path() / "in", "0123456789");
    platform::File in = platform::File::OpenForReading(dir / "in");
    char buffer[16] = {};
    EXPECT_EQ(in.read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(in.position(), 4u);
    in.seek(8);
    // The position moves by the bytes that arrived and not by those asked for: 8 + 2 = 10.
    EXPECT_EQ(in.read(buffer, 16), 2u);  // the end of the file: fewer bytes
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(in.position(), 10u);
    // The offset is 4 GiB, one more than 32 bits can hold. Cut to 32 bits it would be 0, and the
    // read would return "0".
    in.seek(0x100000000ull);  // past the end is no error; nothing is there
    EXPECT_EQ(in.read(buffer, 1), 0u);

    platform::File out = platform::File::CreateForWriting(dir / "out");
    EXPECT_EQ(out.write("abc", 3), 3u);
    // Writing after a seek overwrites in place: "XY" takes the place of "bc" and the length stays
    // 3.
    out.seek(1);
    EXPECT_EQ(out.write("XY", 2), 2u);
    out.close();
    EXPECT_EQ(ReadFile(dir.path() / "out"), "aXY");
}

TEST(PlatformTest, ReadsAtAPlaceLeaveThePositionAndTellTheirFaults)
{
    TempDir dir;
    WriteFile(dir.path() / "in", "0123456789");
    platform::File in = platform::File::OpenRegularForReading(dir / "in");
    // A position other than 0 makes it visible if a read at a place moves it, or starts from it.
    in.seek(3);
    struct Case {
        std::uint64_t at;
        std::size_t count;
        std::string got;
    };
    // The failure flag is what separates the short reads here, which meet the end of the file,
    // from the one cut short below.
    const Case cases[] = {
        {0, 4, "0123"},
        {8, 16, "89"},  // the end of the file: fewer bytes, and no failure
        {10, 1, ""},
        {0x100000000ull, 1, ""},
    };
    for (const Case &c : cases) {
        char buffer[16] = {};
        EXPECT_EQ(in.readAt(buffer, c.count, c.at), c.got.size()) << c.at;
        EXPECT_EQ(std::string(buffer, c.got.size()), c.got) << c.at;
        EXPECT_FALSE(in.readFailed()) << c.at;
        EXPECT_EQ(in.position(), 3u) << c.at;
    }

    // Lets half of a read through: of the 4 bytes asked for at offset 2, "23" arrives. The file
    // goes on after them, so the shortfall counts as a read fault.
    struct CutsShort : platform::IoFaults {
        std::size_t allowRead(std::size_t count) override { return count / 2; }
    } cuts;
    // Declared after the faults it refers to, so it is destroyed before them.
    const testing::InstalledFaults installed(cuts);
    char buffer[8] = {};
    EXPECT_EQ(in.readAt(buffer, 4, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "23");
    EXPECT_TRUE(in.readFailed());
    EXPECT_EQ(platform::ErrorTextOf(in), platform::ErrorText(platform::ErrorCode(platform::Condition::ReadFault)));
    EXPECT_EQ(in.position(), 3u);
}

TEST(PlatformTest, CopiesBetweenFilesMoveBothPositions)
{
    TempDir dir;
    WriteFile(dir.path() / "in", "0123456789");
    platform::File in = platform::File::OpenForReading(dir / "in");
    platform::File out = platform::File::CreateForWriting(dir / "out");
    EXPECT_EQ(in.size(), 10u);
    in.seek(2);
    out.seek(1);
    const std::size_t copied = out.copyFrom(in, 5);
    // Zero is an answer a caller must be ready for: the bytes then have to be moved by reading and
    // writing.
    if (copied == 0)
        GTEST_SKIP() << "no copy between files on this system";
    EXPECT_EQ(copied, 5u);
    // Both files advance by the 5 bytes copied, the source from 2 to 7 and the target from 1 to 6.
    // That leaves 3 bytes in the source for the next call, which asks for 100.
    EXPECT_EQ(in.position(), 7u);
    EXPECT_EQ(out.position(), 6u);
    EXPECT_EQ(out.copyFrom(in, 100), 3u);  // the end of the source
    out.close();
    // Byte 0 of the target was skipped by the seek and reads back as zero. The explicit length is
    // needed to put a NUL into the expected string.
    EXPECT_EQ(ReadFile(dir.path() / "out"), std::string("\0", 1) + "23456789");

    // Faults are injected on reads and writes, so while they are, nothing is copied this way.
    platform::IoFaults faults;
    const testing::InstalledFaults installed(faults);
    platform::File again = platform::File::CreateForWriting(dir / "again");
    in.seek(0);
    EXPECT_EQ(again.copyFrom(in, 5), 0u);
}

// A write refused for want of room says so, whether the system refused it or the fault seam
// stood in for a full disk; other refusals do not.
TEST(PlatformTest, AWriteRefusedForWantOfRoomTellsWhy)
{
    EXPECT_TRUE(platform::IsNoRoom(platform::ErrorCode(platform::Condition::DiskFull)));
    EXPECT_FALSE(platform::IsNoRoom(platform::ErrorCode(platform::Condition::NotAFolder)));
    EXPECT_FALSE(platform::IsNoRoom(platform::ErrorCode(platform::Condition::ReadFault)));
    EXPECT_FALSE(platform::IsNoRoom(0));

    TempDir dir;
    // Room for 2 bytes, so the write of 4 below ends half way.
    testing::FullDisk fullDisk(2);
    platform::File out = platform::File::CreateForWriting(dir / "out");
    {
        const testing::InstalledFaults installed(fullDisk);
        EXPECT_EQ(out.write("efgh", 4), 2u);
    }
    // The reason stays with the file after the faults are gone, so it can be asked for later.
    EXPECT_TRUE(platform::IsNoRoom(out.error()));

#if !defined(_WIN32)
    // A real one: a file that would grow past the size this process may write (the signal that
    // would end it ignored, as the program's own writes find the refusal then).
    const pid_t child = ::fork();
    // The child leaves through _exit, which runs no destructors, so its copy of the temporary
    // folder is not torn down while the parent still uses it. Code 2 means the limit could not be
    // set, 3 that the write went otherwise than expected.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small{1000, 1000};
        platform::File big = platform::File::CreateForWriting(dir / "big");
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0)
            ::_exit(2);
        // Twice the limit: the first 1000 bytes fit and the rest is refused with EFBIG, which must
        // count as want of room just as a full disk does.
        const std::string data(2000, 'x');
        const std::size_t written = big.write(data.data(), data.size());
        ::_exit(written == 1000 && big.error() == EFBIG && platform::IsNoRoom(big.error()) ? 0 : 3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status means something only after a normal exit, so that is tested first; a child
    // ended by a signal fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
#endif
}

// The limit on open files is raised as far as the system lets it, and what is left of it counts
// the files open.
TEST(PlatformTest, TheOpenFileLimitIsRaisedAndWhatIsLeftCounted)
{
#if defined(_WIN32)
    // No such limit: handles run out only in the millions.
    platform::RaiseOpenFileLimit();
    EXPECT_GE(platform::OpenFilesLeft(), std::size_t{1} << 20);
#else
    TempDir dir;
    WriteFile(dir.path() / "f", "f");
    const pid_t child = ::fork();
    // Each exit code names the step that went wrong, and the parent prints it.
    if (child == 0) {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 64)
            ::_exit(2);
        const rlim_t hard = limit.rlim_max;
        // Only the soft limit goes down. The hard one, at least 64, stays above it, so there is
        // something to raise it to later.
        limit.rlim_cur = 40;
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 || platform::OpenFileLimit() != 40)
            ::_exit(3);
        const std::size_t left = platform::OpenFilesLeft();
        // With three standard handles open, at most 40 - 3 = 37 are left. Others may have been
        // inherited, so the exact number is not fixed.
        if (left == 0 || left > 37)  // standard input, output and error are open at least
            ::_exit(4);
        // The vector keeps the five files open while they are counted; as temporaries they would
        // be closed again and the count would not change.
        std::vector<platform::File> open;
        for (int i = 0; i < 5; ++i)
            open.push_back(platform::File::OpenForReading(dir / "f"));
        if (platform::OpenFilesLeft() != left - 5)
            ::_exit(5);
        platform::RaiseOpenFileLimit();
        if (hard == RLIM_INFINITY)
            ::_exit(0);  // no number to raise it to: Linux takes none above a ceiling of its own
        ::_exit(::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur == hard ? 0 : 6);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // Prints the code of the failed step, or -1 if the child did not exit by itself.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
#endif
}

#if !defined(_WIN32)  // fork, FIFOs and POSIX permissions
TEST(PlatformTest, CreatingReplacesAFileButNeverWritesThroughItsOtherLinks)
{
    TempDir dir;
    WriteFile(dir.path() / "old", "old content");
    // A hard link is a second name for the same file. Emptying "old" in place would empty "backup"
    // too, so creating has to put a new file under the name.
    fs::create_hard_link(dir.path() / "old", dir.path() / "backup");
    platform::File created = platform::File::CreateForWriting(dir / "old");
    EXPECT_EQ(created.write("new", 3), 3u);
    EXPECT_TRUE(created.close());
    EXPECT_EQ(ReadFile(dir.path() / "old"), "new");
    EXPECT_EQ(ReadFile(dir.path() / "backup"), "old content");

    WriteFile(dir.path() / "readonly", "keep");
    // On POSIX, replacing a name asks for write permission on the folder and not on the file, so a
    // read-only file is kept only if its own permission is looked at.
    fs::permissions(dir.path() / "readonly", fs::perms::owner_read);
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_directory(dir.path() / "folder");
    const std::pair<const char *, const char *> refused[] = {
        {"readonly", "Permission denied"},
        {"fifo", "File exists"},
        {"folder", "Is a directory"},
    };
    for (const auto &[name, text] : refused) {
        try {
            platform::File::CreateForWriting(dir / name);
            // Records the failure without returning, so the remaining names are still tried.
            ADD_FAILURE() << name << " was replaced";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::FileCreate);
            EXPECT_EQ(failure.what(), "Cannot create file \"" + (dir / name) + "\". " + text);
        }
    }
    // A refusal must come before anything is changed: the old content and the FIFO are still
    // there.
    EXPECT_EQ(ReadFile(dir.path() / "readonly"), "keep");
    EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
}

#endif

TEST(PlatformTest, OpeningForReadingRefusesMissingFilesAndFolders)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    // POSIX lets a folder be opened for reading, so refusing one takes a check beyond the open
    // itself.
    const std::pair<std::string, std::string> cases[] = {
        {dir / "missing.vfs", "No such file or directory"},
        {dir.path().string(), "Is a directory"},
    };
    for (const auto &[path, text] : cases) {
        try {
            platform::File::OpenForReading(path);
            FAIL() << path;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::FileOpen);
            EXPECT_EQ(failure.what(), "Cannot open file \"" + path + "\". " + text);
        }
    }
}

TEST(PlatformTest, OpenFailuresNameTheFullPath)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    // The current folder belongs to the whole process and must be put back for later tests. That
    // is why a missing failure is only recorded below and does not return early.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    try {
        platform::File::OpenForReading("nothing.vfs");
        ADD_FAILURE() << "no failure";
    } catch (const Failure &failure) {
        // The expected path is asked from the system, since the temporary folder may be reached
        // through a link and then has another spelling.
        EXPECT_EQ(failure.what(), "Cannot open file \"" + fs::current_path().string() +
                                      "/nothing.vfs\". No such file or directory");
    }
    fs::current_path(before);
}

TEST(PlatformTest, LargeBlocksOfAnySizeHoldWhatIsWrittenAndMoveWhole)
{
    constexpr std::size_t MiB = std::size_t{1} << 20;
    // The sizes lie on both sides of the 2 MiB step, besides nothing, a single byte and a length
    // that is no round number.
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4096}, 2 * MiB - 1, 2 * MiB,
                                   2 * MiB + 1, 5 * MiB + 3}) {
        platform::LargeBlock block(size);
        ASSERT_EQ(block.size(), size);
        if (size != 0) {
            ASSERT_NE(block.data(), nullptr) << size;
            // Every byte is usable, not just the first and the last.
            std::memset(block.data(), 0x5A, size);
            block.data()[0] = 'F';
            block.data()[size - 1] = 'L';
        }
        // The same address after each move shows that the memory itself is handed over and not
        // copied.
        char *const data = block.data();

        platform::LargeBlock moved(std::move(block));
        EXPECT_EQ(moved.data(), data) << size;
        EXPECT_EQ(moved.size(), size);
        // The block moved from must be empty, or two blocks would hold the same memory and both
        // would give it back.
        EXPECT_EQ(block.size(), 0u);
        EXPECT_EQ(block.data(), nullptr);

        platform::LargeBlock assigned(64);  // what it held before is given back
        assigned = std::move(moved);
        EXPECT_EQ(assigned.data(), data) << size;
        EXPECT_EQ(assigned.size(), size);
        EXPECT_EQ(moved.size(), 0u);
        // In a block of one byte the first and the last are the same, so the 'L' has overwritten
        // the 'F' and there is nothing between them to check.
        if (size > 1) {
            EXPECT_EQ(assigned.data()[0], 'F') << size;
            EXPECT_EQ(assigned.data()[1], 0x5A) << size;
            EXPECT_EQ(assigned.data()[size - 1], 'L') << size;
        }
    }
}

TEST(PlatformTest, TruncateCutsAndExtendsWithZerosAndLeavesThePosition)
{
    TempDir dir;
    platform::File file = platform::File::CreateForWriting(dir / "file");
    ASSERT_EQ(file.write("0123456789", 10), 10u);
    file.seek(2);
    // Cutting to 6 bytes with the position at 2 leaves "2345", the 4 bytes the read below gets
    // although it asks for 16.
    EXPECT_TRUE(file.truncate(6));
    EXPECT_EQ(file.size(), 6u);
    EXPECT_EQ(file.position(), 2u);
    char buffer[16] = {};
    EXPECT_EQ(file.read(buffer, sizeof buffer), 4u);
    EXPECT_EQ(std::string(buffer, 4), "2345");

    // Growing from 6 to 9 adds three zero bytes and does not bring back the "678" cut off before.
    EXPECT_TRUE(file.truncate(9));
    EXPECT_EQ(file.position(), 6u);
#if !defined(_WIN32)
    // A length past 4 GiB must not lose its high bits; POSIX file systems make it a hole, where
    // NTFS would reserve the space.
    EXPECT_TRUE(file.truncate(0x100000009ull));
    // The low 32 bits of this length are 9, the length the file had already, so a shortened value
    // would report success and show up only in the size.
    EXPECT_EQ(file.size(), 0x100000009ull);
    EXPECT_TRUE(file.truncate(9));
#endif
    file.close();
    EXPECT_EQ(ReadFile(dir.path() / "file"), std::string("012345\0\0\0", 9));

    // A handle that may only read cannot change the length.
    platform::File reader = platform::File::OpenForReading(dir / "file");
    // The refusal comes back as false, not as a Failure, and the length stays 9.
    EXPECT_FALSE(reader.truncate(2));
    EXPECT_EQ(reader.size(), 9u);
}

#if !defined(_WIN32)  // fork, FIFOs and POSIX permissions
// Opens a folder that holds one name of each kind: a file, a folder, a FIFO, and links to a file,
// to a folder and to nowhere. The tests act through the open folder and check the outcome by path.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(dir.path() / "top/sub");
        WriteFile(dir.path() / "top/file", "x");
        // A link's target counts from the folder the link is in, so this one leads to "top/file"
        // from wherever it is followed.
        fs::create_symlink("file", dir.path() / "top/link");
        fs::create_symlink("/nowhere/at/all", dir.path() / "top/dangling");
        fs::create_directory_symlink("sub", dir.path() / "top/sublink");
        ASSERT_EQ(::mkfifo((dir / "top/fifo").c_str(), 0666), 0);
        int error = 0;
        std::optional<platform::Folder> opened = platform::Folder::Open(dir / "top", error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on an
        // open folder.
        ASSERT_TRUE(opened) << error;
        top = std::move(*opened);
    }

    // Members are destroyed in reverse order, so the open folder is let go before the temporary
    // folder around it.
    TempDir dir;
    platform::Folder top;
};

TEST_F(FolderTest, NamesAreSeenWithoutFollowingLinks)
{
    const std::pair<const char *, platform::NodeKind> cases[] = {
        {"file", platform::NodeKind::File},     {"sub", platform::NodeKind::Folder},
        {"link", platform::NodeKind::Link},     {"dangling", platform::NodeKind::Link},
        {"sublink", platform::NodeKind::Link},  {"fifo", platform::NodeKind::Other},
        {"missing", platform::NodeKind::Missing},
    };
    for (const auto &[name, kind] : cases) {
        int error = 0;
        // A missing name is a kind of its own and no error, so the code stays 0 for it as well.
        EXPECT_EQ(top.inspect(name, error).kind, kind) << name;
        EXPECT_EQ(error, 0) << name;
    }
    EXPECT_EQ(top.linkTarget("link"), "file");
    EXPECT_EQ(top.linkTarget("dangling"), "/nowhere/at/all");
    EXPECT_EQ(top.linkTarget("file"), std::nullopt);
    EXPECT_EQ(top.linkTarget("missing"), std::nullopt);
    // The resolved path has no links left in it, hence the comparison with the canonical form and
    // not with the path it was opened by.
    EXPECT_EQ(top.resolvedPath(), fs::canonical(dir.path() / "top").string());

    // Two names of one file have one identity; a read-only file says so.
    fs::create_hard_link(dir.path() / "top/file", dir.path() / "top/second");
    // Permissions belong to the file and not to the name, so this makes "file" read-only as well.
    fs::permissions(dir.path() / "top/second", fs::perms::owner_read);
    int error = 0;
    const platform::NodeInfo file = top.inspect("file", error);
    const platform::NodeInfo second = top.inspect("second", error);
    EXPECT_TRUE(file.identity.has_value());
    EXPECT_EQ(file.identity, second.identity);
    // The identity also matches between a name that was looked at and a file that is open, so the
    // two can be compared to tell whether they are the same file.
    EXPECT_EQ(file.identity, platform::File::OpenForReading(dir / "top/file").identity());
    EXPECT_NE(file.identity, top.inspect("sub", error).identity);
    EXPECT_TRUE(second.readOnly);
}

TEST_F(FolderTest, FoldersOpenInsideOnlyWhereNoLinkIs)
{
    int error = 0;
    std::optional<platform::Folder> sub = top.openFolder("sub", error);
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->resolvedPath(), fs::canonical(dir.path() / "top/sub").string());
    for (const char *name : {"sublink", "file", "missing", "fifo"}) {
        // Cleared before each call, so that a code left from the name before cannot pass for this
        // one's.
        error = 0;
        EXPECT_FALSE(top.openFolder(name, error)) << name;
        EXPECT_NE(error, 0) << name;
    }

    // An open folder stays where it is whatever happens to its path: renamed, and a link put in
    // its place, it still makes its files in itself.
    fs::rename(dir.path() / "top/sub", dir.path() / "top/moved");
    // The old path now leads to the temporary folder itself. Had the file been made by path, it
    // would appear there and not in "top/moved".
    fs::create_directory_symlink(dir.path(), dir.path() / "top/sub");
    std::optional<platform::File> made = sub->createFile("new", error);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->close());
    EXPECT_TRUE(fs::exists(dir.path() / "top/moved/new"));
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

TEST_F(FolderTest, FilesAreMadeOnlyWhereTheNameIsFree)
{
    int error = 0;
    std::optional<platform::File> made = top.createFile("new", error);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(made->write("abc", 3), 3u);
    // From offset 1 of "abc" there are 2 bytes left, though the buffer takes 4.
    made->seek(1);
    char buffer[4] = {};
    EXPECT_EQ(made->read(buffer, sizeof buffer), 2u);  // open for reading too
    EXPECT_EQ(std::string(buffer, 2), "bc");
    EXPECT_TRUE(made->close());

    // Whatever holds the name already is left as it was, a link that points nowhere included.
    for (const char *name : {"new", "sub", "dangling", "link", "fifo"}) {
        error = 0;
        EXPECT_EQ(top.createFile(name, error), std::nullopt) << name;
        // Every kind of holder gives the same answer, so a caller can tell a taken name from other
        // failures without asking what holds it.
        EXPECT_TRUE(platform::IsNameTaken(error)) << name;
    }
    EXPECT_EQ(ReadFile(dir.path() / "top/new"), "abc");
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
    // Creating through the dangling link would have made its target.
    EXPECT_FALSE(fs::exists("/nowhere/at/all"));

    EXPECT_TRUE(top.makeFolder("made", error));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/made"));
    EXPECT_FALSE(top.makeFolder("made", error));
    EXPECT_TRUE(platform::IsNameTaken(error));
}

TEST_F(FolderTest, RemovingTakesFilesAndLinksButNotFoldersOrWhatLinksPointAt)
{
    // The order matters: "file" is removed in the first case, so the last one finds it missing.
    const std::pair<const char *, bool> cases[] = {
        {"file", true}, {"sublink", true}, {"missing", false}, {"sub", false}, {"file", false},
    };
    for (const auto &[name, removed] : cases) {
        int error = 0;
        EXPECT_EQ(top.removeFile(name, error), removed) << name;
        // A missing name has to be told apart from a refusal: "sub" is there but is a folder, so
        // it fails for another reason. After a success no such code is left either.
        EXPECT_EQ(platform::IsNameMissing(error), !removed && std::string(name) != "sub") << name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "top/file"));
    EXPECT_FALSE(fs::is_symlink(dir.path() / "top/sublink"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/sub"));
}

// What a failed run made ahead of its entries is taken back with this: only an empty folder of
// its own goes, never what is in one, a file, or a link and the folder it leads to.
TEST_F(FolderTest, RemovingAFolderTakesOnlyAnEmptyOne)
{
    fs::create_directories(dir.path() / "top/full/inner");
    fs::create_directories(dir.path() / "top/empty");
    // The second "empty" finds the name already gone. "sublink" leads to a folder that is empty,
    // so it is being a link that keeps both from being removed.
    const std::pair<const char *, bool> cases[] = {
        {"empty", true}, {"empty", false}, {"full", false}, {"sublink", false},
        {"file", false}, {"link", false},  {"fifo", false}, {"missing", false},
    };
    for (const auto &[name, removed] : cases) {
        int error = 0;
        EXPECT_EQ(top.removeFolder(name, error), removed) << name;
        EXPECT_EQ(error != 0, !removed) << name;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "top/empty"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/full/inner"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "top/sublink"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/sub"));
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
    EXPECT_TRUE(fs::is_symlink(dir.path() / "top/link"));
}

TEST_F(FolderTest, NamesListEverythingAndFilesOpenOnlyWhereARegularFileIs)
{
    int error = 0;
    std::optional<std::vector<std::string>> names = top.names(error);
    ASSERT_TRUE(names);
    // A folder lists its names in no fixed order, so they are sorted before the comparison. The
    // entries "." and ".." are not among them.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"dangling", "fifo", "file", "link", "sub", "sublink"}));
    EXPECT_EQ(top.inspect("file", error).size, 1u);

    std::optional<platform::File> file = top.openFile("file", error);
    ASSERT_TRUE(file);
    char byte = 0;
    EXPECT_EQ(file->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
    // A link is never followed, a pipe never waited on.
    for (const char *name : {"link", "dangling", "sub", "sublink", "fifo", "missing"}) {
        error = 0;
        // A successful open of "link" would read "file", and one of "fifo" would wait for a
        // writer, so both have to be refused by kind and not by whether they can be opened.
        EXPECT_FALSE(top.openFile(name, error)) << name;
        EXPECT_NE(error, 0) << name;
    }
}

TEST_F(FolderTest, RenamingReplacesOnlyWhenAsked)
{
    WriteFile(dir.path() / "top/new", "new");
    int error = 0;
    // Without leave to replace, a taken target is an error and both files keep their content.
    EXPECT_FALSE(top.renameFile("new", "file", false, error));
    EXPECT_TRUE(platform::IsNameTaken(error));
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
    EXPECT_EQ(ReadFile(dir.path() / "top/new"), "new");

    // With leave to replace, the target takes the new content and the old name is gone after the
    // one call.
    EXPECT_TRUE(top.renameFile("new", "file", true, error));
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "top/new"));

    // A free target needs no leave to replace.
    EXPECT_TRUE(top.renameFile("file", "free", false, error));
    EXPECT_EQ(ReadFile(dir.path() / "top/free"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "top/file"));
}

TEST(PlatformTest, PathsBelowARootAreFoundNameByName)
{
    // An empty result means the root itself, no result that the path is not below it. Whole names
    // are compared: repeated slashes and "." are passed over, while ".." counts as a name. So
    // "/games/x/../out/a" already differs at "x", and a ".." after the root comes back in the
    // result, where the caller has to look for it.
    const std::tuple<const char *, const char *, std::optional<std::string>> cases[] = {
        {"/games/out", "/games/out/a/b", "a/b"},
        {"/games/out", "/games/out", ""},
        {"/games/out", "//games/./out//a", "a"},
        {"/games/out", "/games/out2/a", std::nullopt},  // a sibling that shares the root's beginning
        {"/games/out", "/games/ou", std::nullopt},
        {"/games/out", "/games", std::nullopt},
        {"/games/out", "/games/x/../out/a", std::nullopt},  // never folded here
        {"/games/out", "/games/out/../x", "../x"},         // left to the caller, after the root
        {"/", "/etc/passwd", "etc/passwd"},
    };
    for (const auto &[root, path, below] : cases)
        EXPECT_EQ(platform::PathBelow(root, path), below) << root << " " << path;
    EXPECT_TRUE(platform::IsAbsolutePath("/x"));
    EXPECT_FALSE(platform::IsAbsolutePath("x/y"));
    EXPECT_FALSE(platform::IsAbsolutePath(""));
}

TEST(PlatformTest, OnlyRegularFilesOpenAsArchivesAndNothingWaits)
{
    TempDir dir;
    WriteFile(dir.path() / "file", "data");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_symlink("file", dir.path() / "link");
    EXPECT_EQ(ReadFile(dir.path() / "file"), "data");
    // Here a link to a regular file is followed, unlike when a file is opened by name inside an
    // open folder.
    platform::File linked = platform::File::OpenRegularForReading(dir / "link");
    char buffer[8] = {};
    EXPECT_EQ(linked.read(buffer, sizeof buffer), 4u);

    // A FIFO with no writer would hold an ordinary open for good.
    const std::pair<std::string, std::string> refused[] = {
        {dir / "fifo", "Illegal seek"},
        {dir.path().string(), "Is a directory"},
        {"/dev/null", "Operation not supported"},
        {dir / "missing", "No such file or directory"},
    };
    for (const auto &[path, text] : refused) {
        try {
            platform::File::OpenRegularForReading(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::FileOpen);
            EXPECT_EQ(failure.what(), "Cannot open file \"" + path + "\". " + text);
        }
    }
}

TEST(PlatformTest, AppendingOpensOrMakesARegularFileKeepsItsBytesAndNeverWaits)
{
    TempDir dir;
    {
        // The inner block closes the file at its end, before its content is read back below.
        platform::File made = platform::File::OpenForAppending(dir / "new.list");
        EXPECT_EQ(made.size(), 0u);
        made.seek(0);
        EXPECT_EQ(made.write("a\n", 2), 2u);
    }
    WriteFile(dir.path() / "old.list", "kept\n");
    {
        platform::File old = platform::File::OpenForAppending(dir / "old.list");
        EXPECT_EQ(old.size(), 5u);
        // The writer goes to the end itself, using the size; opening leaves the old bytes in
        // place, and this seek is what keeps the write from landing on them.
        old.seek(5);
        EXPECT_EQ(old.write("more\n", 5), 5u);
    }
    EXPECT_EQ(ReadFile(dir.path() / "new.list"), "a\n");
    EXPECT_EQ(ReadFile(dir.path() / "old.list"), "kept\nmore\n");

    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    // A missing file is made but a missing folder is not, so the last path still fails. The FIFO
    // has another text here than when opened for reading as a regular file.
    const std::pair<std::string, std::string> refused[] = {
        {dir / "fifo", "Operation not supported"},
        {dir.path().string(), "Is a directory"},
        {"/dev/null", "Operation not supported"},
        {dir / "missing/x.list", "No such file or directory"},
    };
    for (const auto &[path, text] : refused) {
        try {
            platform::File::OpenForAppending(path);
            ADD_FAILURE() << path << " was opened";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.what(), "Cannot open file \"" + path + "\". " + text);
        }
    }
}

TEST(PlatformTest, TheAppendLockIsHeldByOneHandleAtATimeAndLeavesReadingOpen)
{
    TempDir dir;
    WriteFile(dir.path() / "names.list", "x\n");
    platform::File first = platform::File::OpenForAppending(dir / "names.list");
    // A separate open is needed: flock ties a lock to the open file, so a duplicated descriptor
    // would share the lock and not compete for it.
    const int other = ::open((dir / "names.list").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(first.lockAppends());
    // LOCK_NB makes the attempt return at once with an error; without it the test would wait for a
    // lock that this same thread holds.
    EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
    char byte = 0;
    EXPECT_EQ(::pread(other, &byte, 1, 0), 1);  // others still read
    first.unlockAppends();
    // Succeeds once the lock is let go. Closing this descriptor then frees it again, so that the
    // first handle can take it once more.
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    // Closing the handle lets the lock go too.
    ASSERT_TRUE(first.lockAppends());
    first.close();
    platform::File second = platform::File::OpenForAppending(dir / "names.list");
    EXPECT_TRUE(second.lockAppends());
}

TEST(PlatformTest, PipesAreReadToTheirEndAndReadErrorsTellThemselves)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string sent(100000, 'p');  // more than a pipe holds at once
    // The writer needs its own thread: once the pipe is full it waits until someone reads, and the
    // reading happens in this one.
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < sent.size()) {
            const ssize_t n = ::write(ends[1], sent.data() + done, sent.size() - done);
            if (n <= 0)
                break;
            // A write may take fewer bytes than offered, so the loop goes on from where it
            // stopped. The write end is closed afterwards, without which the reader would never
            // see an end.
            done += static_cast<std::size_t>(n);
        }
        ::close(ends[1]);
    });
    // The path opens the pipe's read end again as a handle of its own, so the first descriptor can
    // be closed.
    platform::File pipe = platform::File::OpenForReading("/dev/fd/" + std::to_string(ends[0]));
    ::close(ends[0]);
    // Ten bytes more than were sent, so the read has to reach the end of the pipe and cannot stop
    // because the buffer is full.
    std::string got(sent.size() + 10, '\0');
    // One call gathers what arrives in several pieces; a pipe hands over what it holds at the
    // moment, which is less than this.
    EXPECT_EQ(pipe.read(got.data(), got.size()), sent.size());
    EXPECT_FALSE(pipe.readFailed());
    writer.join();
    got.resize(sent.size());
    EXPECT_EQ(got, sent);

    // A short read at the end of a file is no error; one that the system fails is.
    TempDir dir;
    WriteFile(dir.path() / "file", "abc");
    platform::File file = platform::File::OpenForReading(dir / "file");
    char buffer[8];
    EXPECT_EQ(file.read(buffer, sizeof buffer), 3u);
    EXPECT_FALSE(file.readFailed());
    platform::File memory = platform::File::OpenForReading("/proc/self/mem");  // nothing mapped at 0
    // Zero bytes look like the end of a file, so the failure flag and the code EIO are what tell
    // the two apart.
    EXPECT_EQ(memory.read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(memory.readFailed());
    EXPECT_EQ(memory.error(), EIO);
}

#endif

TEST(PlatformTest, ADuplicateReadsTheSameFileWithAPositionOfItsOwn)
{
    TempDir dir;
    const std::string path = dir / "file";
    platform::File original = platform::File::CreateForWriting(path);
    ASSERT_EQ(original.write("0123456789", 10), 10u);
    // Descriptors duplicated by POSIX share one offset, so a position of its own has to come from
    // elsewhere. The reads below move the copy to 8 while the original stays at 10.
    platform::File copy = original.duplicate(path);
    ASSERT_TRUE(copy.isOpen());

    char buffer[16] = {};
    copy.seek(6);
    EXPECT_EQ(copy.read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "67");
    EXPECT_EQ(copy.position(), 8u);
    EXPECT_EQ(original.position(), 10u);

    // Bytes written through one handle are there for the other, and it outlives the first.
    original.seek(0);
    EXPECT_EQ(original.write("AB", 2), 2u);
    EXPECT_EQ(original.position(), 2u);
    // The copy must not depend on the handle it was made from; the reads after this go through it
    // alone.
    original.close();
    copy.seek(0);
    EXPECT_EQ(copy.read(buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "AB23456789");
    EXPECT_EQ(copy.position(), 10u);

    // On Windows the closed handle's value is also the one meaning "this process", which
    // the system would duplicate without complaint.
    try {
        original.duplicate(path);
        ADD_FAILURE() << "a closed file was duplicated";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::FileOpen);
        // Finding the text at position 0 means that the message begins with it. The reason behind
        // it is left open because it differs between systems.
        EXPECT_EQ(std::string(failure.what()).rfind("Cannot open file \"" + platform::FullPath(path) + "\". ", 0), 0u)
            << failure.what();
    }
}

// A transient file leaves nothing when it is let go unnamed, and takes a name only where the name
// is free, staying transient until it has one.
TEST(PlatformTest, TransientFilesAreKeptOnlyUnderAFreeName)
{
    TempDir dir;
    WriteFile(dir.path() / "taken", "taken");
    int error = 0;
    const std::optional<platform::Folder> folder = platform::Folder::Open(dir.path().string(), error);
    ASSERT_TRUE(folder);
    // Lists the folder anew at each call, so files that have come or gone since are seen.
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto &item : fs::directory_iterator(dir.path()))
            found.push_back(item.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    // Not every file system can make such a file, so none at this point skips the test. The next
    // one is then required to succeed.
    std::optional<platform::File> lost = folder->createTransientFile("lost", error);
    if (!lost)
        GTEST_SKIP() << "no transient files here: " << platform::ErrorText(error);
    ASSERT_EQ(lost->write("lost", 4), 4u);
    EXPECT_TRUE(lost->close());
    // The file was written and closed, yet its name is not in the folder: without being kept, it
    // goes when it is closed.
    EXPECT_EQ(names(), std::vector<std::string>{"taken"});

    std::optional<platform::File> kept = folder->createTransientFile("kept", error);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->write("kept", 4), 4u);
    // The refused attempt leaves both the holder of the name and the transient file as they were,
    // so the same file can be offered under another name next.
    EXPECT_FALSE(folder->keepTransientFile(*kept, "taken", error));
    EXPECT_TRUE(platform::IsNameTaken(error)) << platform::ErrorText(error);
    EXPECT_EQ(ReadFile(dir.path() / "taken"), "taken");
    EXPECT_TRUE(folder->keepTransientFile(*kept, "named", error)) << platform::ErrorText(error);
    EXPECT_TRUE(kept->close());
    EXPECT_EQ(ReadFile(dir.path() / "named"), "kept");
    // The name given at creation does not appear; the file shows up under the one it was kept as.
    EXPECT_EQ(names(), (std::vector<std::string>{"named", "taken"}));
}

// Reads and writes that fail tell the system's reason; one that ends at the end of the file, none.
TEST(PlatformTest, FailedTransfersTellTheSystemsReason)
{
    TempDir dir;
    platform::File file = platform::File::CreateForWriting(dir / "file");
    ASSERT_EQ(file.write("abc", 3), 3u);
    EXPECT_EQ(file.error(), 0);
    char buffer[8];
    file.seek(0);
    EXPECT_EQ(file.read(buffer, sizeof buffer), 3u);
    // Asking for 8 bytes and getting 3 is the end of the file, so neither a code nor a text is
    // left behind.
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(platform::ErrorTextOf(file), "");

    // Lets no byte through in either direction, so the results below can come only from the
    // reported reason and not from the content.
    struct Refuses : platform::IoFaults {
        std::size_t allowRead(std::size_t) override { return 0; }
        std::size_t allowWrite(std::size_t) override { return 0; }
    } refuses;
    const testing::InstalledFaults installed(refuses);
    EXPECT_EQ(file.write("abc", 3), 0u);
    EXPECT_EQ(platform::ErrorTextOf(file), platform::ErrorText(platform::ErrorCode(platform::Condition::DiskFull)));
    file.seek(0);
    // The count is the same as at the end of a file, so a caller has to ask readFailed. The read's
    // reason also takes the place of the one the write left.
    EXPECT_EQ(file.read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(file.readFailed());
    EXPECT_EQ(platform::ErrorTextOf(file), platform::ErrorText(platform::ErrorCode(platform::Condition::ReadFault)));
}

TEST(FailureTest, TheBoxAddsAStopOnlyAfterCharactersAboveIt)
{
    // The last byte is compared with the stop, 0x2E. "!", ")", ",", "-" and a blank lie below it
    // and the stop equals it, so nothing is added; "/" is 0x2F and gets one. The byte 0xB0 has to
    // be compared as unsigned, since as a negative char it would fall below. An empty text has no
    // last byte and stays empty.
    const std::pair<const char *, const char *> cases[] = {
        {"Stream read error", "Stream read error."},
        {"Invalid VFS archive!", "Invalid VFS archive!"},
        {"Done.", "Done."},
        {"List index out of bounds (0)", "List index out of bounds (0)"},
        {"a,", "a,"},
        {"a-", "a-"},
        {"a ", "a "},
        {"a/", "a/."},
        {"\xd0\xb0", "\xd0\xb0."},  // a multi-byte last character counts as above
        {"", ""},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(WithClosingStop(text), shown) << text;
}

}  // namespace
}  // namespace brimvale
