// The Win32 side of the platform layer and of the path rules: error texts, full paths, sharing,
// drives and the colon, and double-byte code pages.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/failure.h"
#include "platform/platform.h"
#include "support/temp_dir.h"
#include "vfs/output.h"
#include "vfs/paths.h"
#include "win32_support.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::SystemText;
using testing::TempDir;
using testing::WriteFile;

template <typename F>
std::optional<Failure> CatchFailure(F &&f)
{
    try {
        f();
    } catch (const Failure &failure) {
        return failure;
    }
    return std::nullopt;
}

TEST(Win32PlatformTest, ErrorTextsAreFormatMessagesWithoutTheEnd)
{
    const DWORD codes[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                           ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME, ERROR_DISK_FULL};
    for (const DWORD code : codes) {
        const std::string text = platform::ErrorText(static_cast<int>(code));
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text, SystemText(code)) << code;
        const unsigned char last = static_cast<unsigned char>(text.back());
        EXPECT_TRUE(last > ' ' && last != '.') << code;
    }
}

TEST(Win32PlatformTest, FullPathsTakeDrivesAndFoldDots)
{
    const std::string cwd = fs::current_path().string();
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\Games\\data.vfs", "C:\\Games\\data.vfs"},
        {"C:\\Games\\..\\data.vfs", "C:\\data.vfs"},
        {"C:/Games/data.vfs", "C:\\Games\\data.vfs"},
        {"data.vfs", cwd + "\\data.vfs"},
        {"C:\\", "C:\\"},
    };
    for (const auto &[path, full] : cases)
        EXPECT_EQ(platform::FullPath(path), full) << path;
}

TEST(Win32PlatformTest, ExecutableFolderEndsWithABackslash)
{
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    char module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    EXPECT_EQ(folder, std::string(module, length).substr(0, folder.size()));
    EXPECT_EQ(std::string(module, length).find('\\', folder.size()), std::string::npos);
}

TEST(Win32PlatformTest, TheColonSplitsAsTheBackslashDoes)
{
    EXPECT_TRUE(platform::IsPathSplitter('\\'));
    EXPECT_TRUE(platform::IsPathSplitter(':'));
    EXPECT_FALSE(platform::IsPathSplitter('/'));
    EXPECT_FALSE(platform::IsPathSplitter('.'));
}

TEST(Win32PlatformTest, FailuresCarryTheFullPathAndTheSystemsText)
{
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    WriteFile(dir.path() / "readonly.bin", "keep me");
    ::SetFileAttributesA((dir / "readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFile(dir.path() / "file", "x");

    const std::string base = dir.path().string();
    struct Case {
        bool create;
        std::string path;
        DWORD code;
    };
    const Case cases[] = {
        {false, base + "\\missing.vfs", ERROR_FILE_NOT_FOUND},
        {false, base + "\\missing\\data.vfs", ERROR_PATH_NOT_FOUND},
        {false, base + "\\folder", ERROR_ACCESS_DENIED},
        {true, base + "\\readonly.bin", ERROR_ACCESS_DENIED},
        {true, base + "\\folder", ERROR_ACCESS_DENIED},
        {true, base + "\\missing\\out.bin", ERROR_PATH_NOT_FOUND},
        {true, base + "\\file\\out.bin", ERROR_PATH_NOT_FOUND},
    };
    for (const Case &c : cases) {
        const std::optional<Failure> failure = CatchFailure([&] {
            if (c.create)
                platform::File::CreateForWriting(c.path);
            else
                platform::File::OpenForReading(c.path);
        });
        ASSERT_TRUE(failure) << c.path;
        EXPECT_EQ(failure->kind(), c.create ? FailureKind::FileCreate : FailureKind::FileOpen);
        EXPECT_EQ(failure->what(), std::string(c.create ? "Cannot create file \"" : "Cannot open file \"") + c.path +
                                       "\". " + SystemText(c.code))
            << c.path;
    }
    ::SetFileAttributesA((dir / "readonly.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(ReadFile(dir.path() / "readonly.bin"), "keep me");
}

TEST(Win32PlatformTest, RelativePathsInFailuresAreMadeFull)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const std::optional<Failure> failure = CatchFailure([] { platform::File::OpenForReading("sub/nothing.vfs"); });
    fs::current_path(before);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), "Cannot open file \"" + dir.path().string() + "\\sub\\nothing.vfs\". " +
                                   SystemText(ERROR_PATH_NOT_FOUND));
}

TEST(Win32PlatformTest, OpenFilesAreNotShared)
{
    TempDir dir;
    WriteFile(dir.path() / "data.vfs", "archive");
    auto openAgain = [](const std::string &path) {
        const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        return error;
    };

    platform::File archive = platform::File::OpenForReading(dir / "data.vfs");
    EXPECT_EQ(openAgain(dir / "data.vfs"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    archive.close();
    EXPECT_EQ(openAgain(dir / "data.vfs"), static_cast<DWORD>(ERROR_SUCCESS));

    platform::File output = platform::File::CreateForWriting(dir / "out.bin");
    EXPECT_EQ(openAgain(dir / "out.bin"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    output.close();
    EXPECT_EQ(openAgain(dir / "out.bin"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Win32PlatformTest, AnArchiveHeldOpenElsewhereCannotBeOpened)
{
    TempDir dir;
    WriteFile(dir.path() / "data.vfs", "archive");
    const HANDLE other = ::CreateFileA((dir / "data.vfs").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const std::optional<Failure> failure = CatchFailure([&] { platform::File::OpenForReading(dir / "data.vfs"); });
    ::CloseHandle(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(),
              "Cannot open file \"" + (dir / "data.vfs") + "\". " + SystemText(ERROR_SHARING_VIOLATION));
}

TEST(Win32PathsTest, OutputRootLiesBesideTheArchive)
{
    const std::pair<const char *, const char *> cases[] = {
        {"C:\\Games\\data.vfs", "C:\\Games\\data\\"},
        {"C:\\Games\\data.old.vfs", "C:\\Games\\data\\"},
        {"C:\\My.Games\\data.vfs", "C:\\My.Games\\data\\"},  // a dot above the file changes nothing
        {"C:data.vfs", "C:data\\"},                            // the colon ends the folder part
        {"C:\\Games\\data", "C:\\Games\\data_unpacked\\"},
        {"C:\\Games\\.data.vfs", "C:\\Games\\.data.vfs_unpacked\\"},
        {"\\\\server\\share\\data.vfs", "\\\\server\\share\\data\\"},
        {"C:/Games/data.vfs", "C:/Games/data\\"},  // the slash is no separator of the folder part
        {"data.vfs", "data\\"},
    };
    for (const auto &[archive, root] : cases)
        EXPECT_EQ(OutputRoot(archive), root) << archive;
}

TEST(Win32PathsTest, EntryNamesTakeBackslashesAndSplitAtTheLastBackslashOrColon)
{
    EXPECT_EQ(RelativePath("textures/a.dds"), "textures\\a.dds");
    EXPECT_EQ(RelativePath("textures\\sky/b.dds"), "textures\\sky\\b.dds");
    EXPECT_EQ(RelativePath("A B\\c:d.x"), "A B\\c:d.x");

    const std::pair<const char *, const char *> folders[] = {
        {"textures\\a.dds", "textures\\"}, {"a\\b\\c", "a\\b\\"}, {"a.dds", ""},
        {"a\\", "a\\"},                    {"", ""},              {"c:d", "c:"},
        {"a\\b:c", "a\\b:"},               {"a:b\\c", "a:b\\"},   {"C:", "C:"},
    };
    for (const auto &[path, folder] : folders)
        EXPECT_EQ(EntryFolder(path), folder) << path;
}

TEST(Win32PathsTest, FoldingUsesBackslashes)
{
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"a\\..\\b", "b"},          {"\\x", "x"},       {"a\\b\\..", "a\\"},       {"..\\a", std::nullopt},
        {"a\\..\\..\\b", std::nullopt}, {".\\a\\.\\b", "a\\b"}, {"a/../b", "a/../b"},  // a slash is a character here
    };
    for (const auto &[path, folded] : cases)
        EXPECT_EQ(FoldRelativePath(path), folded) << path;
}

TEST(Win32PathsTest, ResolvedPathsStayOnTheirDrive)
{
    EXPECT_EQ(ResolvePath("C:\\Games\\..\\x"), "C:\\x");
    EXPECT_EQ(ResolvePath("C:\\Games\\data\\"), "C:\\Games\\data");
    EXPECT_EQ(ResolvePath("C:\\..\\..\\x"), "C:\\x");
    EXPECT_EQ(ResolvePath("C:\\"), "C:\\");
    EXPECT_EQ(ResolveBelow("C:\\Games\\data", "a\\..\\..\\evil", nullptr), "C:\\Games\\evil");

    const std::tuple<const char *, const char *, bool> within[] = {
        {"C:\\Games\\data", "C:\\Games\\data", true},   {"C:\\Games\\data", "C:\\Games\\data\\a", true},
        {"C:\\Games\\data", "C:\\Games\\database", false}, {"C:\\Games\\data", "C:\\Games", false},
        {"C:\\", "C:\\anything", true},                 {"C:\\Games\\data", "D:\\Games\\data\\a", false},
    };
    for (const auto &[root, path, inside] : within)
        EXPECT_EQ(LiesWithin(root, path), inside) << root << " " << path;
}

TEST(Win32ForceDirsTest, ADriveIsDoneWithoutTouchingAnything)
{
    for (const char *path : {"", "C:", "C:\\", "\\", "Z:"})
        EXPECT_TRUE(ForceDirs(path)) << path;
}

TEST(Win32ForceDirsTest, CreatesEveryMissingLevelAndStopsAtAFile)
{
    TempDir dir;
    const std::string base = dir.path().string();
    EXPECT_TRUE(ForceDirs(base + "\\data\\textures\\sky\\"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "data" / "textures" / "sky"));
    EXPECT_TRUE(ForceDirs(base + "\\data\\textures"));
    EXPECT_TRUE(IsDirectory(base + "\\data\\textures\\"));

    WriteFile(dir.path() / "file", "x");
    EXPECT_FALSE(ForceDirs(base + "\\file\\a\\b\\"));
    EXPECT_FALSE(IsDirectory(base + "\\file"));
    EXPECT_FALSE(fs::exists(dir.path() / "file" / "a"));
}

class Win32OutputStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(dir.path() / "data.vfs", "0123456789abcdefghij");
        archive = platform::File::OpenForReading(dir / "data.vfs");
        archive.seek(4);
        root = dir.path().string() + "\\data\\";
    }

    // Writes one entry of the 10 bytes at offset 10, or gives the failure it ended with.
    std::optional<Failure> write(OutputSteps &steps, const std::string &name)
    {
        return CatchFailure([&] { steps.writeEntry(name, archive, VfsEntry{0, 10, 10}); });
    }

    TempDir dir;
    platform::File archive;
    std::string root;
};

TEST_F(Win32OutputStepsTest, EveryKindOfSeparatorGivesTheSameFile)
{
    OutputSteps steps(OutputRoot(dir / "data.vfs"));
    EXPECT_EQ(steps.outputRoot(), root);
    for (const char *name : {"a/b/c.txt", "a\\b\\c.txt", "a/b\\c.txt"}) {
        fs::remove_all(root);
        EXPECT_FALSE(write(steps, name)) << name;
        EXPECT_EQ(ReadFile(root + "a\\b\\c.txt"), "abcdefghij") << name;
    }
    EXPECT_EQ(archive.position(), 4u);
}

TEST_F(Win32OutputStepsTest, NamesThatClimbOutAreRefusedAndNothingLandsOutside)
{
    fs::create_directories(root);
    OutputSteps steps(root);
    for (const std::string name : {"..\\evil", "a\\..\\..\\evil", "../evil", "a/b/../../../evil"}) {
        const std::optional<Failure> failure = write(steps, name);
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->kind(), FailureKind::OutsideRoot) << name;
    }
    // The system cuts the blanks and dots that end a path: these name the root itself at most,
    // which is a folder, so they fail on creating the file, wherever the system takes them.
    for (const std::string name : {".. ", "a\\..\\.. ", "...", ". ."}) {
        const std::optional<Failure> failure = write(steps, name);
        ASSERT_TRUE(failure) << name;
    }
    EXPECT_EQ(fs::directory_iterator(root), fs::directory_iterator());
    std::size_t beside = 0;
    for ([[maybe_unused]] const auto &item : fs::directory_iterator(dir.path()))
        ++beside;
    EXPECT_EQ(beside, 2u);  // data.vfs and data
}

TEST_F(Win32OutputStepsTest, ADriveInAnEntryNameIsOnlyAName)
{
    OutputSteps steps(root);
    const std::optional<Failure> failure = write(steps, "C:/Windows/evil");
    // "C:" inside the tree is no valid folder name: the file cannot be made, and nothing lands
    // on the drive itself.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), FailureKind::FileCreate);
    EXPECT_FALSE(fs::exists("C:\\Windows\\evil"));
}

TEST_F(Win32OutputStepsTest, TheEmptyNameFailsOnTheFolder)
{
    OutputSteps steps(root);
    const std::optional<Failure> failure = write(steps, "");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), "Cannot create file \"" + root + "\". " + SystemText(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsDirectory(root));
}

// Run with a Japanese locale (Wine then takes code page 932), where 0x5C can be the second byte
// of a character such as 0x95 0x5C; elsewhere these cases are skipped. (Wine 8 makes no file or
// folder whose name holds such a character, so only the path rules are run.)
class DoubleByteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::GetACP() != 932)
            GTEST_SKIP() << "code page " << ::GetACP() << ", not 932";
    }
    static constexpr const char *kTable = "\x95\x5C";  // one character; its second byte is 0x5C
};

TEST_F(DoubleByteTest, ASecondByteIsNeverASeparator)
{
    const std::string table = kTable;
    EXPECT_TRUE(platform::IsLeadByte('\x95'));
    EXPECT_FALSE(platform::IsLeadByte('a'));
    EXPECT_EQ(EntryFolder(table), "");
    EXPECT_EQ(EntryFolder("a\\" + table + ".txt"), "a\\");
    EXPECT_EQ(EntryFolder(table + "\\a.txt"), table + "\\");
    EXPECT_EQ(OutputRoot("C:\\Games\\" + table + ".vfs"), "C:\\Games\\" + table + "\\");
    EXPECT_EQ(OutputRoot("C:\\" + table + "\\data.vfs"), "C:\\" + table + "\\data\\");
    EXPECT_EQ(FoldRelativePath(table + "\\..\\b"), "b");
    EXPECT_EQ(FoldRelativePath("a\\" + table), "a\\" + table);
    EXPECT_EQ(ResolvePath("C:\\" + table + "\\..\\x"), "C:\\x");
    EXPECT_EQ(ResolvePath("C:\\x\\" + table), "C:\\x\\" + table);
}

}  // namespace
}  // namespace brimvale
