// Where entries land and how their bytes are written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "entry_writers.h"
#include "failure.h"
#include "support/installed_faults.h"
#include "support/ordered_faults.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "open_folders.h"
#include "output.h"
#include "unpack.h"
#include "vfs_failure.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr auto kChunk = static_cast<std::uint32_t>(kCopyChunk);

// Every path below `root`, with "/" after folders, sorted.
std::set<std::string> Tree(const fs::path &root)
{
    std::set<std::string> paths;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        std::string path = fs::relative(item.path(), root).string();
        if (item.is_directory() && !item.is_symlink())
            path += '/';
        paths.insert(path);
    }
    return paths;
}

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return data;
}

template <typename F>
Failure CatchFailure(F &&f)
{
    try {
        f();
    } catch (const Failure &failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return Failure(FailureKind::StreamRead, "none");
}

TEST(OutputPathsTest, OutputRootLiesBesideTheArchive)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    const std::pair<const char *, const char *> cases[] = {
        {"/games/data.vfs", "/games/data/"},
        {"/games/data.old.vfs", "/games/data/"},
        {"/my.games/data.vfs", "/my.games/data/"},  // a dot above the file changes nothing
        {"/games/data", "/games/data_unpacked/"},
        {"/games/.data.vfs", "/games/.data.vfs_unpacked/"},
        {"/my.games/data", "/my.games/data_unpacked/"},
        {"data.vfs", "data/"},
        {"data", "data_unpacked/"},
    };
    for (const auto &[archive, root] : cases)
        EXPECT_EQ(OutputRoot(archive), root) << archive;
}

TEST(OutputPathsTest, RelativePathAndEntryFolder)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    EXPECT_EQ(RelativePath("textures/a.dds"), "textures/a.dds");
    EXPECT_EQ(RelativePath("textures\\sky/b.dds"), "textures/sky/b.dds");
    EXPECT_EQ(RelativePath("A B\\c:d.x"), "A B/c:d.x");  // nothing but separators changes

    const std::pair<const char *, const char *> folders[] = {
        {"textures/a.dds", "textures/"}, {"a/b/c", "a/b/"}, {"a.dds", ""}, {"a/", "a/"}, {"", ""}, {"c:d", ""},
    };
    for (const auto &[path, folder] : folders)
        EXPECT_EQ(EntryFolder(path), folder) << path;
}

TEST(OutputPathsTest, FoldingTakesBackDotDotAndRefusesClimbingOut)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"a/b", "a/b"},           {"a/../b", "b"},     {".hidden/x", ".hidden/x"}, {"/x", "x"},
        {"//x//y", "x/y"},        {"./a/./b", "a/b"},  {"a/", "a/"},               {"a/b/..", "a/"},
        {"a/.", "a/"},            {"", ""},            {"a/..", ""},               {"..", std::nullopt},
        {"../a", std::nullopt},   {"a/../../b", std::nullopt}, {"a/b/../../..", std::nullopt},
        {"...", "..."},           {"..a", "..a"},      {"a.b/c.d", "a.b/c.d"},     {"x", "x"},
    };
    for (const auto &[path, folded] : cases) {
        EXPECT_EQ(FoldRelativePath(path), folded) << path;
        // The quick test may only skip paths that folding leaves as they are.
        if (!NeedsFolding(path)) {
            EXPECT_EQ(folded, path) << path;
        }
    }
    EXPECT_FALSE(NeedsFolding("textures/sky/a.dds"));
}

TEST(IsDirectoryTest, OnlyExistingFoldersAreFolders)
{
    TempDir dir;
    WriteFile(dir.path() / "file", "x");
    EXPECT_TRUE(IsDirectory(dir.path().string()));
    EXPECT_TRUE(IsDirectory(dir.path().string() + "/"));
    EXPECT_FALSE(IsDirectory(dir / "file"));
    EXPECT_FALSE(IsDirectory(dir / "missing"));
    EXPECT_FALSE(IsDirectory(""));
}

TEST(ForceDirsTest, CreatesEveryMissingLevel)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    EXPECT_TRUE(ForceDirs(dir / "data/textures/sky/"));
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"data/", "data/textures/", "data/textures/sky/"}));
    EXPECT_TRUE(ForceDirs(dir / "data/textures"));
    EXPECT_TRUE(ForceDirs(dir / "data/textures/"));
    EXPECT_EQ(Tree(dir.path()).size(), 3u);
}

TEST(ForceDirsTest, OnlyTheTopOfTheFileSystemIsNeverMade)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    for (const char *path : {"", "/", "//"})
        EXPECT_TRUE(ForceDirs(path)) << path;

    // Short names are folders like any other: only drives are too short on Windows.
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_TRUE(ForceDirs("o/"));
    EXPECT_TRUE(ForceDirs("ab"));
    fs::current_path(before);
    EXPECT_TRUE(fs::is_directory(dir.path() / "o"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "ab"));
}

#if !defined(_WIN32)  // fork, FIFOs and POSIX permissions
TEST(ForceDirsTest, AOneLetterFolderAtTheTopIsMade)
{
    // "/o" is made only where this test may make it: in a file system root of its own.
    TempDir dir;
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chroot(dir.path().c_str()) != 0 || ::chdir("/") != 0)
            ::_exit(2);
        ::_exit(ForceDirs("/o/") && IsDirectory("/o") ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2)
        GTEST_SKIP() << "no chroot here (not root)";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(fs::is_directory(dir.path() / "o"));
}

#endif

TEST(ForceDirsTest, APathDeeperThanTheSystemTakesFailsAtOnce)
{
    TempDir dir;
    std::string deep = dir.path().string();
    while (deep.size() < 200000)
        deep += "/d";
    const std::optional<FolderFailure> failure = MakeFolders(deep);
    ASSERT_TRUE(failure);
    EXPECT_EQ(platform::ErrorText(failure->error), platform::ErrorText(platform::ErrorCode(platform::Condition::NameTooLong)));
    EXPECT_FALSE(ForceDirs(deep));
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(ForceDirsTest, OnlyOneTrailingSeparatorIsRemoved)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    // What remains still ends with a separator, so nothing is created.
    EXPECT_TRUE(ForceDirs(dir / "data//"));
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST(ForceDirsTest, AFileInTheWayStopsTheLevelsBelowIt)
{
    TempDir dir;
    WriteFile(dir.path() / "data", "not a folder");
    EXPECT_FALSE(ForceDirs(dir / "data/textures/sky/"));
    EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"data"}));
}

class ExtractEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        archiveBytes = Pattern(200000);
        WriteFile(dir.path() / "data.vfs", archiveBytes);
        archive = platform::File::OpenForReading(dir / "data.vfs");
        archive.seek(20);  // as if a record had just been read
    }

    TempDir dir;
    std::string archiveBytes;
    platform::File archive;
};

TEST_F(ExtractEntryTest, CopiesTheEntryAndPutsThePositionBack)
{
    for (const std::uint32_t size : {std::uint32_t{1}, kChunk - 1, kChunk, kChunk + 1, std::uint32_t{150000}}) {
        ExtractEntry(dir / "out.bin", archive, 1000, size);
        EXPECT_EQ(ReadFile(dir.path() / "out.bin"), archiveBytes.substr(1000, size)) << size;
        EXPECT_EQ(archive.position(), 20u);
    }
}

TEST_F(ExtractEntryTest, AnExistingFileIsReplacedWhole)
{
    WriteFile(dir.path() / "out.bin", std::string(5000, 'x'));
    ExtractEntry(dir / "out.bin", archive, 7, 10);
    EXPECT_EQ(ReadFile(dir.path() / "out.bin"), archiveBytes.substr(7, 10));
}

TEST_F(ExtractEntryTest, ZeroSizeWritesAnEmptyFileWhateverTheOffset)
{
    WriteFile(dir.path() / "out.bin", "old content");
    for (const std::uint32_t offset : {0u, 199999u, 5000000u, 0xFFFFFFFFu}) {
        ExtractEntry(dir / "out.bin", archive, offset, 0);
        EXPECT_EQ(fs::file_size(dir.path() / "out.bin"), 0u);
        EXPECT_EQ(archive.position(), 20u);
    }
}

TEST_F(ExtractEntryTest, AnEntryPastTheEndKeepsTheWholeChunksBeforeTheFailingRead)
{
    struct Case {
        std::uint32_t offset;
        std::uint32_t size;
        std::uintmax_t kept;
    };
    const Case cases[] = {
        {130000, 100000, kChunk},   // 70,000 bytes there: one whole chunk stays
        {199990, kChunk, 0},        // the first chunk already fails
        {199990, 20, 0},           // a small entry: nothing
        {300000, 10, 0},           // an offset beyond the end
        {0, 0xFFFFFFFFu, 3 * kChunk},  // three whole chunks
    };
    for (const Case &c : cases) {
        const Failure failure = CatchFailure([&] { ExtractEntry(dir / "out.bin", archive, c.offset, c.size); });
        EXPECT_EQ(failure.kind(), FailureKind::StreamRead);
        EXPECT_STREQ(failure.what(), "Stream read error");
        EXPECT_EQ(fs::file_size(dir.path() / "out.bin"), c.kept) << c.offset;
        if (c.kept > 0) {
            EXPECT_EQ(ReadFile(dir.path() / "out.bin"), archiveBytes.substr(c.offset, static_cast<std::size_t>(c.kept)));
        }
        EXPECT_EQ(archive.position(), 20u);
    }
}

// A disk that fills up, or fails the close: a quota that the file system reports only when the
// file is closed.
class FullDiskOrQuota : public testing::FullDisk {
public:
    FullDiskOrQuota(std::size_t bytes, bool closeFails) : FullDisk(bytes), m_closeFails(closeFails) {}
    bool allowClose() override { return !m_closeFails; }

private:
    bool m_closeFails;
};

TEST_F(ExtractEntryTest, AFullDiskIsAWriteErrorWhenWritingOrClosing)
{
    for (const bool closeFails : {false, true}) {
        FullDiskOrQuota full(closeFails ? SIZE_MAX : 70, closeFails);
        const testing::InstalledFaults installed(full);
        const Failure failure = CatchFailure([&] { ExtractEntry(dir / "out.bin", archive, 0, 100); });
        EXPECT_EQ(failure.kind(), FailureKind::StreamWrite) << closeFails;
        EXPECT_STREQ(failure.what(), "Stream write error");
        EXPECT_EQ(archive.position(), 20u);
        EXPECT_EQ(ReadFile(dir.path() / "out.bin"), archiveBytes.substr(0, closeFails ? 100 : 70));
    }
}

TEST_F(ExtractEntryTest, FilesThatCannotBeCreatedFailBeforeAnythingMoves)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    fs::create_directory(dir.path() / "folder");
    WriteFile(dir.path() / "readonly.bin", "keep me");
    fs::permissions(dir.path() / "readonly.bin", fs::perms::owner_read | fs::perms::group_read);
    WriteFile(dir.path() / "file", "x");
    const std::pair<std::string, std::string> cases[] = {
        {dir / "folder", "Is a directory"},
        {dir / "folder/", "Is a directory"},
        {dir / "readonly.bin", "Permission denied"},
        {dir / "missing/out.bin", "No such file or directory"},
        {dir / "file/out.bin", "Not a directory"},
        {dir / (std::string(300, 'n') + ".bin"), "File name too long"},
    };
    for (const auto &[path, text] : cases) {
        const Failure failure = CatchFailure([&] { ExtractEntry(path, archive, 0, 10); });
        EXPECT_EQ(failure.kind(), FailureKind::FileCreate);
        EXPECT_EQ(failure.what(), "Cannot create file \"" + path + "\". " + text);
        EXPECT_EQ(archive.position(), 20u);
    }
    EXPECT_EQ(ReadFile(dir.path() / "readonly.bin"), "keep me");
}

TEST(ExtractEntryLargeTest, OffsetsPast2GiBArePositionsNotNegatives)
{
    TempDir dir;
    const std::string path = dir / "big.vfs";
    const std::uint64_t at = 0x80000000ull + 16;
    {
        std::ofstream file(path, std::ios::binary);
        file.seekp(static_cast<std::streamoff>(at));
        file << "past two gibibytes";
    }
    platform::File archive = platform::File::OpenForReading(path);
    ExtractEntry(dir / "out.bin", archive, static_cast<std::uint32_t>(at), 18);
    EXPECT_EQ(ReadFile(dir.path() / "out.bin"), "past two gibibytes");
}

class OutputStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#if defined(_WIN32)
        GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
        fs::create_directories(dir.path() / "Games");
        testing::VfsWriter writer;
        writer.add("x", "0123456789abcdefghij");
        WriteFile(dir.path() / "Games/data.vfs", writer.bytes());
        archive = platform::File::OpenForReading(dir / "Games/data.vfs");
        archive.seek(20);
    }

    VfsEntry entry(std::uint32_t offset = 20, std::uint32_t size = 20) const { return VfsEntry{0, size, offset}; }
    std::string root() const { return dir / "Games/data/"; }

    TempDir dir;
    platform::File archive;
};

TEST_F(OutputStepsTest, TheWorkedExample)
{
    OutputSteps steps(OutputRoot(dir / "Games/data.vfs"));
    EXPECT_EQ(steps.outputRoot(), root());
    steps.writeEntry("textures/a.dds", archive, entry(20, 10));
    steps.writeEntry("__Unknown/0F11350D", archive, entry(30, 10));
    EXPECT_EQ(ReadFile(root() + "textures/a.dds"), "0123456789");
    EXPECT_EQ(ReadFile(root() + "__Unknown/0F11350D"), "abcdefghij");
    EXPECT_EQ(Tree(dir.path() / "Games"),
              (std::set<std::string>{"data.vfs", "data/", "data/textures/", "data/textures/a.dds", "data/__Unknown/",
                                     "data/__Unknown/0F11350D"}));
    EXPECT_EQ(archive.position(), 20u);
}

TEST_F(OutputStepsTest, EveryKindOfSeparatorGivesTheSameFile)
{
    OutputSteps steps(root());
    for (const char *name : {"a/b/c.txt", "a\\b\\c.txt", "a/b\\c.txt", "a\\b/c.txt"}) {
        fs::remove_all(root());
        steps.writeEntry(name, archive, entry());
        EXPECT_EQ(Tree(root()), (std::set<std::string>{"a/", "a/b/", "a/b/c.txt"})) << name;
    }
}

TEST_F(OutputStepsTest, NamesThatStayInsideOnceFoldedAreWrittenThere)
{
    OutputSteps steps(root());
    steps.writeEntry("a/../b", archive, entry());
    steps.writeEntry("/c", archive, entry());
    steps.writeEntry("\\d\\.\\e", archive, entry());
    steps.writeEntry("top.txt", archive, entry());
    EXPECT_EQ(Tree(root()), (std::set<std::string>{"b", "c", "d/", "d/e", "top.txt"}));
}

TEST_F(OutputStepsTest, NamesThatWindowsReservesAreOrdinaryHere)
{
    OutputSteps steps(root());
    for (const char *name : {"CON", "nul.txt", "aux/COM1", "dot.", "blank "})
        steps.writeEntry(name, archive, entry());
    EXPECT_EQ(Tree(root()),
              (std::set<std::string>{"CON", "nul.txt", "aux/", "aux/COM1", "dot.", "blank "}));
}

TEST_F(OutputStepsTest, TheEmptyNameAndAFolderNameFailOnTheFolder)
{
    OutputSteps steps(root());
    for (const std::string name : {"", "sub/", "sub\\"}) {
        const Failure failure = CatchFailure([&] { steps.writeEntry(name, archive, entry()); });
        EXPECT_EQ(failure.kind(), FailureKind::FileCreate) << name;
        const std::string folder = root() + RelativePath(name);
        EXPECT_EQ(failure.what(), "Cannot create file \"" + folder + "\". Is a directory");
        EXPECT_TRUE(fs::is_directory(folder));
    }
}

TEST_F(OutputStepsTest, AFileInTheWayOfAFolderFailsTheCreation)
{
    fs::create_directories(root());
    WriteFile(root() + "textures", "a file");
    OutputSteps steps(root());
    const Failure failure = CatchFailure([&] { steps.writeEntry("textures/a.dds", archive, entry()); });
    EXPECT_EQ(failure.what(), "Cannot create file \"" + root() + "textures/a.dds\". Not a directory");
}

TEST_F(OutputStepsTest, EscapesCreateNothing)
{
    fs::create_directories(dir.path() / "outside");
    fs::create_directories(root() + "inner");
    WriteFile(dir.path() / "outside/victim", "untouched");
    fs::create_directory_symlink(dir.path() / "outside", root() + "away");
    fs::create_symlink(dir.path() / "outside/victim", root() + "victim-link");
    fs::create_directory_symlink("../..", root() + "inner/up");
    fs::create_directory_symlink("/", root() + "slash");
    const auto before = Tree(dir.path());

    OutputSteps steps(root());
    for (const std::string name : {"../evil", "a/../../evil", "..\\..\\evil", "away/evil", "away/new/evil",
                                   "victim-link", "inner/up/evil", "slash/tmp/evil", "a/b/../../../evil"}) {
        const Failure failure = CatchFailure([&] { steps.writeEntry(name, archive, entry()); });
        EXPECT_EQ(failure.kind(), VfsFailureKind::OutsideRoot) << name;
        EXPECT_EQ(failure.what(), "Entry \"" + name + "\" lies outside the output folder");
    }
    EXPECT_EQ(Tree(dir.path()), before);
    EXPECT_EQ(ReadFile(dir.path() / "outside/victim"), "untouched");
    EXPECT_EQ(archive.position(), 20u);
}

#if !defined(_WIN32)  // fork, FIFOs and POSIX permissions
TEST_F(OutputStepsTest, AFolderThatCannotBeMadeIsNamedWithTheSystemsReason)
{
    // As root, which CI is, folder permissions would not stop anything: the steps run in a child
    // that has given up root.
    fs::create_directories(root() + "locked");
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(root(), fs::perms::all, fs::perm_options::add);
    fs::permissions(root() + "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                            fs::perms::others_exec | fs::perms::group_read | fs::perms::group_exec);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(2);
        std::string text = "no failure";
        try {
            OutputSteps steps(root());
            steps.writeEntry("locked/sub/a.dds", archive, entry());
        } catch (const Failure &failure) {
            text = failure.what();
        }
        const ssize_t written = ::write(report[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "Cannot create file \"" + root() + "locked/sub\". Permission denied");
}

#endif

// With writers, an entry whose folder is not open has its folders made while the entries before
// it may still be queued. When one of those fails, its failure is the run's, and what was made
// for the later entry is gone again: the tree is the one a run one entry at a time leaves.
TEST_F(OutputStepsTest, AFailureQueuedBeforeAnEntryOfNewFoldersWins)
{
    struct Case {
        const char *label;
        const char *inTheWay;  // a file there before the run, if any
        std::string later;     // the entry after the failing one
        const char *linkTo = nullptr;  // when set, `inTheWay` is a link that leads there
    };
    const Case cases[] = {
        {"its folders are made, then taken back", nullptr, "b/c/later"},
        {"its own failure comes second", "x", "x/later"},
        // Its walk makes a folder, then fails: what it made goes before the first failure is told.
        {"a folder made before a name too long for the file system", nullptr, "new/" + std::string(300, 'n') + "/x"},
        // Its place is not one the writers take: what the walk made for it goes again.
        {"folders made on the way of a link at its name", "link", "link", "p/q/file"},
    };
    for (const Case &c : cases) {
        fs::remove_all(root());
        fs::create_directories(root());
        if (c.linkTo != nullptr)
            fs::create_symlink(c.linkTo, root() + c.inTheWay);
        else if (c.inTheWay != nullptr)
            WriteFile(root() + c.inTheWay, "in the way");
        // A queue of one byte: each entry queued waits for the one before it to be written,
        // so the failure is known when the later entry is handed over.
        EntryWriters writers(archive, dir / "Games/data.vfs", 1, 1);
        OutputSteps steps(root());
        const Failure failure = CatchFailure([&] {
            steps.writeEntry("a/first", archive, entry(), &writers);
            steps.writeEntry("a/past-end", archive, entry(20, 100000), &writers);
            steps.writeEntry(c.later, archive, entry(), &writers);
            writers.drain();
        });
        EXPECT_EQ(failure.kind(), FailureKind::StreamRead) << c.label << ": " << failure.what();
        std::set<std::string> expected{"a/", "a/first", "a/past-end"};
        if (c.inTheWay != nullptr)
            expected.insert(c.inTheWay);
        EXPECT_EQ(Tree(root()), expected) << c.label;
        EXPECT_EQ(ReadFile(root() + "a/first"), "0123456789abcdefghij") << c.label;
    }
}

// A folder made for a later entry may lie inside one made for a queued entry. When a failure
// queued before both is met as the later entry is handed over, the later entry's folder goes
// first, so that the queued entry's folder is empty when its turn comes.
// A stop asked for during the copy of a long entry comes between two spans of it, not at its
// end: the entry is abandoned, its file and the folders made for it removed, whether the run
// writes it itself or a writer thread does. The archive is sparse: its bytes cost no disk.
TEST_F(OutputStepsTest, AStopDuringALongCopyAbandonsTheEntry)
{
    constexpr std::uint32_t kLong = std::uint32_t{100} << 20;  // more than one span of a look
    testing::VfsWriter writer;
    writer.add("x", "0123456789abcdefghij");
    const std::string longArchive = dir / "Games/long.vfs";
    writer.writeTo(longArchive);
    fs::resize_file(longArchive, std::uint64_t{kLong} + 64);
    platform::File file = platform::File::OpenForReading(longArchive);
    for (const std::size_t threads : {std::size_t{0}, std::size_t{1}}) {
        SCOPED_TRACE(threads);
        fs::remove_all(root());
        int looks = 0;
        std::optional<EntryWriters> writers;
        if (threads > 0)
            writers.emplace(file, longArchive, threads, EntryWriters::Options{EntryWriters::kQueueBytes, SIZE_MAX, [&] {
                                return ++looks > 0;
                            }});
        OutputSteps steps(root());
        steps.stopWhen([&] { return ++looks > 0; });
        steps.writeEntry("a/first", file, entry(), writers ? &*writers : nullptr);
        EXPECT_THROW(
            {
                steps.writeEntry("d/e/long", file, entry(64, kLong), writers ? &*writers : nullptr);
                if (writers)
                    writers->drain();
            },
            RunStopped);
        EXPECT_EQ(looks, 1);
        EXPECT_EQ(Tree(root()), (std::set<std::string>{"a/", "a/first"}));
    }
}

TEST_F(OutputStepsTest, FoldersMadeAheadAreTakenBackDeepestFirst)
{
    // The writer thread takes "a/" first: its first read waits until "d/x" is queued with its
    // folder, then the failing entry of "a/" fails, and the thread goes on to "q/q", which comes
    // before the failure: its read tells that the failure is known by the time "d/e/x" comes.
    testing::OrderedFaults faults;
    faults.holdReads(3);
    EntryWriters writers(archive, dir / "Games/data.vfs", 1);
    OutputSteps steps(root());
    const Failure failure = CatchFailure([&] {
        steps.writeEntry("a/first", archive, entry(20, 3), &writers);
        steps.writeEntry("q/q", archive, entry(20, 4), &writers);
        steps.writeEntry("a/past-end", archive, entry(30, 50), &writers);
        steps.writeEntry("d/x", archive, entry(20, 5), &writers);
        faults.letGo();
        EXPECT_TRUE(faults.waitForRead(4));
        steps.writeEntry("d/e/x", archive, entry(20, 6), &writers);
        writers.drain();
    });
    EXPECT_EQ(failure.kind(), FailureKind::StreamRead) << failure.what();
    EXPECT_EQ(Tree(root()), (std::set<std::string>{"a/", "a/first", "a/past-end", "q/", "q/q"}));
}

TEST_F(OutputStepsTest, APathLongerThanTheSystemTakesFailsBeforeAnythingIsMade)
{
    // Tens of thousands of folders: refused whole, in little memory, at once.
    std::string deep;
    for (int i = 0; i < 75000; ++i)
        deep += "d/";
    deep += "x.bin";
    OutputSteps steps(root());
    const Failure failure = CatchFailure([&] { steps.writeEntry(deep, archive, entry()); });
    EXPECT_EQ(failure.what(), "Cannot create file \"" + root() + deep + "\". File name too long");
    EXPECT_FALSE(fs::exists(root()));
}

TEST_F(OutputStepsTest, LinksThatStayInsideAreFollowed)
{
    fs::create_directories(root() + "real");
    fs::create_directory_symlink("real", root() + "alias");
    OutputSteps steps(root());
    steps.writeEntry("alias/x.bin", archive, entry());
    EXPECT_EQ(ReadFile(root() + "real/x.bin"), "0123456789abcdefghij");
}

TEST_F(OutputStepsTest, ALinkInAFolderThatWasThereIsSeenForEveryEntry)
{
    // The folder is checked once, but in a folder the run did not make, each file's own name may
    // be a link.
    fs::create_directories(root() + "sub");
    fs::create_directories(dir.path() / "outside");
    OutputSteps steps(root());
    steps.writeEntry("sub/one.bin", archive, entry());
    fs::create_symlink(dir.path() / "outside/two.bin", root() + "sub/two.bin");
    const Failure failure = CatchFailure([&] { steps.writeEntry("sub/two.bin", archive, entry()); });
    EXPECT_EQ(failure.kind(), VfsFailureKind::OutsideRoot);
    EXPECT_FALSE(fs::exists(dir.path() / "outside/two.bin"));
}

TEST_F(OutputStepsTest, ALinkLeadingAboveAFolderHeldOpenIsFollowedFromTheRoot)
{
    // "a/b/" is held open after the first entry; the link in it climbs above it.
    fs::create_directories(root() + "a/b");
    fs::create_directories(root() + "c");
    fs::create_directory_symlink("../../c", root() + "a/b/up");
    OutputSteps steps(root());
    steps.writeEntry("a/b/first.bin", archive, entry());
    steps.writeEntry("a/b/up/second.bin", archive, entry());
    EXPECT_EQ(ReadFile(root() + "c/second.bin"), "0123456789abcdefghij");
    fs::create_directory_symlink("../../..", root() + "a/b/out");
    const Failure failure = CatchFailure([&] { steps.writeEntry("a/b/out/third.bin", archive, entry()); });
    EXPECT_EQ(failure.kind(), VfsFailureKind::OutsideRoot);
}

// A run's share of the files it may still open: threads only with room for them, half of the
// rest held between entries, and never more than it has, whatever the limit.
TEST(ShareHandlesTest, ThreadsAndFoldersFitWhatIsLeft)
{
    struct Case {
        std::size_t left;
        std::size_t threads;  // wanted besides the run's own
        HandleShares shares;
    };
    const Case cases[] = {
        {26, 3, {2, 6, 7}},        // `ulimit -n 30`, --jobs 4
        {16, 0, {0, 4, 0}},        // `ulimit -n 20`, one entry at a time
        {12, 63, {0, 2, 0}},       // too few for a thread
        {0, 3, {0, 1, 0}},         // none at all: what the run holds fails as it would
        {1015, 1, {1, 502, 502}},  // the usual 1024
        {std::size_t{1} << 24, 63, {63, 1024, std::size_t{1} << 16}},  // Windows, or a high limit
    };
    for (const Case &c : cases) {
        const HandleShares shares = ShareHandles(c.left, c.threads);
        EXPECT_EQ(shares.threads, c.shares.threads) << c.left << " left, " << c.threads;
        EXPECT_EQ(shares.foldersHeld, c.shares.foldersHeld) << c.left << " left, " << c.threads;
        EXPECT_EQ(shares.queuedFolders, c.shares.queuedFolders) << c.left << " left, " << c.threads;
    }
    for (std::size_t left = 10; left < 3000; left += 7) {
        for (const std::size_t threads : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{63}}) {
            const HandleShares shares = ShareHandles(left, threads);
            EXPECT_LE(shares.threads, threads);
            EXPECT_LE(8 + shares.threads * 2 + (shares.threads > 0 ? 1 : 0) + shares.foldersHeld + shares.queuedFolders,
                      left)
                << left << " left, " << threads;
        }
    }
}

TEST(OpenFoldersTest, TheLeastRecentlyUsedIsLetGoFirst)
{
    TempDir dir;
    int error = 0;
    const std::optional<platform::Folder> folder = platform::Folder::Open(dir.path().string(), error);
    ASSERT_TRUE(folder);
    OpenFolders held(3);
    for (const char *text : {"a/", "b/", "c/"})
        held.keep(text, *folder);
    EXPECT_NE(held.find("a/"), nullptr);  // used: "b/" is now the oldest
    held.keep("d/", *folder);
    EXPECT_EQ(held.find("b/"), nullptr);
    for (const char *text : {"a/", "c/", "d/"})
        EXPECT_NE(held.find(text), nullptr) << text;
    held.keep("d/", *folder);  // kept again: still one of three
    held.forget("a/");
    EXPECT_EQ(held.find("a/"), nullptr);
    held.keep("e/", *folder);
    EXPECT_NE(held.find("c/"), nullptr);
    held.clear();
    EXPECT_EQ(held.find("d/"), nullptr);
}

TEST_F(OutputStepsTest, AShortRelativeRootIsMadeAbsolute)
{
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    OutputSteps steps("o");
    EXPECT_EQ(steps.outputRoot(), dir / "o/");
    steps.writeEntry("x.bin", archive, entry());
    fs::current_path(before);
    EXPECT_EQ(ReadFile(dir.path() / "o/x.bin"), "0123456789abcdefghij");
}

TEST_F(OutputStepsTest, ARootReachedThroughALinkStillHoldsItsEntries)
{
    fs::create_directories(dir.path() / "real-root");
    fs::create_directory_symlink(dir.path() / "real-root", dir.path() / "linked-root");
    OutputSteps steps(dir / "linked-root");
    steps.writeEntry("a/b.bin", archive, entry());
    EXPECT_EQ(ReadFile(dir.path() / "real-root/a/b.bin"), "0123456789abcdefghij");
}

}  // namespace
}  // namespace brimvale
