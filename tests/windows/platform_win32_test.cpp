// The Win32 side of the platform layer and of the path rules: error texts, full paths, sharing,
// drives and the colon, open folders and what their names hold, files that are no files on
// disk, and double-byte code pages.
#include <gtest/gtest.h>

#include <algorithm>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <tuple>

#include "failure.h"
#include "platform.h"
#include "support/temp_dir.h"
#include "output.h"
#include "paths.h"
#include "vfs_failure.h"
#include "win32_support.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::SystemText;
using testing::TempDir;
using testing::WriteFile;

// Runs f and gives back a copy of the Failure it threw, or nothing when it returned normally, so a
// test can look at kind and text after the call is over. The copy is of type Failure itself, so
// whatever a derived type adds is lost. An exception of another type passes through and makes
// gtest fail the test.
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

// Compares the platform layer's text for six common codes with the one SystemText gives, then
// looks at the end of the text, where the system's own messages carry a full stop and a line
// break.
TEST(Win32PlatformTest, ErrorTextsAreFormatMessagesWithoutTheEnd)
{
    const DWORD codes[] = {ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED,
                           ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME, ERROR_DISK_FULL};
    for (const DWORD code : codes) {
        const std::string text = platform::ErrorText(static_cast<int>(code));
        // An assertion and not an expectation, because back() below is undefined on an empty
        // string.
        ASSERT_FALSE(text.empty()) << code;
        EXPECT_EQ(text, SystemText(code)) << code;
        // Taken as unsigned, since a localized message may end in a byte above 0x7F; as a signed
        // char that would be negative and wrongly fail the comparison with the blank.
        const unsigned char last = static_cast<unsigned char>(text.back());
        EXPECT_TRUE(last > ' ' && last != '.') << code;
    }
}

// FullPath makes a path absolute, folds "..", and turns slashes into backslashes, while a bare
// drive root keeps its separator. None of the files named here is made by the test.
TEST(Win32PlatformTest, FullPathsTakeDrivesAndFoldDots)
{
    const std::string cwd = fs::current_path().string();
    // "C:\Games\..\data.vfs" loses "Games" to the ".." after it and gives "C:\data.vfs". The
    // relative name is the one case that depends on the current folder, hence cwd in its expected
    // value.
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

// Checks the folder against the path the system gives for the running module, from both sides: it
// must be the start of that path, and nothing but the file name may follow it.
TEST(Win32PlatformTest, ExecutableFolderEndsWithABackslash)
{
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '\\');
    char module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(nullptr, module, MAX_PATH);
    EXPECT_EQ(folder, std::string(module, length).substr(0, folder.size()));
    // The search starts just behind the folder. For a module "C:\t\x.exe" the folder "C:\t\" has 5
    // characters and no backslash follows; a folder cut too short, such as "C:\", would pass the
    // comparison above but meet the backslash at index 4 here.
    EXPECT_EQ(std::string(module, length).find('\\', folder.size()), std::string::npos);
}

// The slash is no splitter at this level. Entry names may hold slashes, but RelativePath turns
// them into backslashes before a path is split, as the path tests below show.
TEST(Win32PlatformTest, TheColonSplitsAsTheBackslashDoes)
{
    EXPECT_TRUE(platform::IsPathSplitter('\\'));
    EXPECT_TRUE(platform::IsPathSplitter(':'));
    EXPECT_FALSE(platform::IsPathSplitter('/'));
    EXPECT_FALSE(platform::IsPathSplitter('.'));
}

// Runs a table of paths that cannot be opened or created and compares the whole message: the verb
// of the operation, the full path in quotes, and the system's text for the expected code.
TEST(Win32PlatformTest, FailuresCarryTheFullPathAndTheSystemsText)
{
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    WriteFile(dir.path() / "readonly.bin", "keep me");
    ::SetFileAttributesA((dir / "readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);
    // A plain file that one case below uses as if it were a folder; the system then reports the
    // path as not found, not the file.
    WriteFile(dir.path() / "file", "x");

    const std::string base = dir.path().string();
    // One failing call: create chooses between CreateForWriting and OpenForReading, and code is
    // the Win32 error whose text must end the message.
    struct Case {
        bool create;
        std::string path;
        DWORD code;
    };
    // Which code comes back depends on what is in the way. A missing last name gives "file not
    // found" on opening, a missing folder above it gives "path not found", and a folder or a
    // read-only file in the place of the file gives "access denied".
    const Case cases[] = {
        {false, base + "\\missing.vfs", ERROR_FILE_NOT_FOUND},
        {false, base + "\\missing\\data.vfs", ERROR_PATH_NOT_FOUND},
        {false, base + "\\folder", ERROR_ACCESS_DENIED},
        {true, base + "\\readonly.bin", ERROR_ACCESS_DENIED},
        {true, base + "\\folder", ERROR_ACCESS_DENIED},
        {true, base + "\\missing\\out.bin", ERROR_PATH_NOT_FOUND},
        {true, base + "\\file\\out.bin", ERROR_PATH_NOT_FOUND},
        // A device holds these names in every folder: nothing is written into it.
        {true, base + "\\NUL", ERROR_FILE_EXISTS},
        {true, base + "\\folder\\aux", ERROR_FILE_EXISTS},
    };
    for (const Case &c : cases) {
        const std::optional<Failure> failure = CatchFailure([&] {
            if (c.create)
                platform::File::CreateForWriting(c.path);
            else
                platform::File::OpenForReading(c.path);
        });
        ASSERT_TRUE(failure) << c.path;
        // The kind tells the operation that failed, not the cause: the same ERROR_ACCESS_DENIED
        // comes as FileOpen for a folder that is read and as FileCreate for one that is written.
        EXPECT_EQ(failure->kind(), c.create ? FailureKind::FileCreate : FailureKind::FileOpen);
        // The system's full path of a device's name is the device's ("\\.\NUL").
        EXPECT_EQ(failure->what(), std::string(c.create ? "Cannot create file \"" : "Cannot open file \"") +
                                       platform::FullPath(c.path) + "\". " + SystemText(c.code))
            << c.path;
    }
    ::SetFileAttributesA((dir / "readonly.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    // The refused creation must not have emptied or replaced the read-only file on its way to
    // failing.
    EXPECT_EQ(ReadFile(dir.path() / "readonly.bin"), "keep me");
}

// The path in the message must be the one that was meant when the open failed, even if the current
// folder has changed by the time the text is read.
TEST(Win32PlatformTest, RelativePathsInFailuresAreMadeFull)
{
    TempDir dir;
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it is put back right after the call and
    // before the first assertion: a failed ASSERT leaves the test at once, and Windows does not
    // delete a folder that is some process's current one.
    fs::current_path(dir.path());
    const std::optional<Failure> failure = CatchFailure([] { platform::File::OpenForReading("sub/nothing.vfs"); });
    fs::current_path(before);
    ASSERT_TRUE(failure);
    // The folder "sub" does not exist either, so the system reports the path and not the file as
    // missing. The slash of the relative name comes out as a backslash.
    EXPECT_EQ(failure->what(), "Cannot open file \"" + dir.path().string() + "\\sub\\nothing.vfs\". " +
                                   SystemText(ERROR_PATH_NOT_FOUND));
}

// A File, whether read or written, keeps others from opening the same file until it is closed. The
// same attempt is made before and after close(), so a refusal can be put down to the open handle
// alone.
TEST(Win32PlatformTest, OpenFilesAreNotShared)
{
    TempDir dir;
    WriteFile(dir.path() / "data.vfs", "archive");
    // Tries a plain read that itself allows others to read and write. The least demanding sharing
    // is asked for on purpose, so that a sharing violation can come only from the mode of the
    // handle already open.
    auto openAgain = [](const std::string &path) {
        const HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // The error is fetched before any other system call, since CloseHandle or a later call may
        // replace the thread's last error.
        const DWORD error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
        return error;
    };

    // Even a second reader is turned away while an archive is being read, so its contents cannot
    // be opened for change meanwhile either.
    platform::File archive = platform::File::OpenForReading(dir / "data.vfs");
    EXPECT_EQ(openAgain(dir / "data.vfs"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    archive.close();
    EXPECT_EQ(openAgain(dir / "data.vfs"), static_cast<DWORD>(ERROR_SUCCESS));

    platform::File output = platform::File::CreateForWriting(dir / "out.bin");
    EXPECT_EQ(openAgain(dir / "out.bin"), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    output.close();
    EXPECT_EQ(openAgain(dir / "out.bin"), static_cast<DWORD>(ERROR_SUCCESS));
}

// Sharing is checked in both directions. The other handle would let readers in, but OpenForReading
// allows no sharing itself, which conflicts with the read access the other handle already has.
TEST(Win32PlatformTest, AnArchiveHeldOpenElsewhereCannotBeOpened)
{
    TempDir dir;
    WriteFile(dir.path() / "data.vfs", "archive");
    const HANDLE other = ::CreateFileA((dir / "data.vfs").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The outcome is stored and the other handle closed before anything is asserted, so that a
    // failed assertion cannot leave the file open.
    const std::optional<Failure> failure = CatchFailure([&] { platform::File::OpenForReading(dir / "data.vfs"); });
    ::CloseHandle(other);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(),
              "Cannot open file \"" + (dir / "data.vfs") + "\". " + SystemText(ERROR_SHARING_VIOLATION));
}

// The folder part ends at the last backslash or colon, and the name behind it is cut at its first
// dot. "data.old.vfs" thus gives "data\". With no dot, or with one in front that would leave an
// empty name, the whole name stays and gets "_unpacked", which also keeps the folder from having
// the archive's own name.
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

// RelativePath changes slashes to backslashes and leaves colons and blanks alone. EntryFolder then
// gives the part up to and including the last splitter, so a file name can be put straight behind
// it.
TEST(Win32PathsTest, EntryNamesTakeBackslashesAndSplitAtTheLastBackslashOrColon)
{
    EXPECT_EQ(RelativePath("textures/a.dds"), "textures\\a.dds");
    EXPECT_EQ(RelativePath("textures\\sky/b.dds"), "textures\\sky\\b.dds");
    EXPECT_EQ(RelativePath("A B\\c:d.x"), "A B\\c:d.x");

    // The later of the two splitters counts: "a\b:c" splits at the colon and gives "a\b:", "a:b\c"
    // splits at the backslash and gives "a:b\". A name without a splitter has the empty folder.
    const std::pair<const char *, const char *> folders[] = {
        {"textures\\a.dds", "textures\\"}, {"a\\b\\c", "a\\b\\"}, {"a.dds", ""},
        {"a\\", "a\\"},                    {"", ""},              {"c:d", "c:"},
        {"a\\b:c", "a\\b:"},               {"a:b\\c", "a:b\\"},   {"C:", "C:"},
    };
    for (const auto &[path, folder] : folders)
        EXPECT_EQ(EntryFolder(path), folder) << path;
}

// Folding gives nothing as soon as ".." would climb above the start, even if the path comes down
// again: in "a\..\..\b" the first ".." uses up "a" and the second has nothing left. Because a
// slash is an ordinary character here, RelativePath has to run first, or "a/../b" would pass
// unfolded.
TEST(Win32PathsTest, FoldingUsesBackslashes)
{
    // A leading backslash is dropped, so "\x" becomes the relative "x". A ".." at the end leaves
    // the separator of the folder it returns to: "a\b\.." gives "a\".
    const std::pair<const char *, std::optional<std::string>> cases[] = {
        {"a\\..\\b", "b"},          {"\\x", "x"},       {"a\\b\\..", "a\\"},       {"..\\a", std::nullopt},
        {"a\\..\\..\\b", std::nullopt}, {".\\a\\.\\b", "a\\b"}, {"a/../b", "a/../b"},  // a slash is a character here
    };
    for (const auto &[path, folded] : cases)
        EXPECT_EQ(FoldRelativePath(path), folded) << path;
}

// Gives the part of the path below the root, the empty string for the root itself, and nothing
// when the path lies elsewhere; the empty string and no value must therefore be kept apart. Whole
// names are compared, slashes count as backslashes, and "." and empty names are skipped.
TEST(Win32PathsTest, PathsBelowTheRootAreComparedNameByNameWithoutCase)
{
    // For a rooted path without a drive, a share takes the drive's part. Below
    // "\\server\share\data" the path "\data\a" means "\\server\share\data\a" and leaves "a", while
    // "\share\data\a" would mean a folder "share" inside the share and so lies elsewhere.
    const std::tuple<const char *, const char *, std::optional<std::string>> cases[] = {
        {"C:\\Games\\data", "C:\\Games\\data", ""},
        {"C:\\Games\\data", "C:\\Games\\data\\a\\b", "a\\b"},
        {"C:\\Games\\data", "c:\\GAMES\\Data\\a", "a"},
        {"C:\\Games\\data", "C:/Games/data/a/b", "a\\b"},
        {"C:\\Games\\data", "C:\\Games\\.\\data\\\\a", "a"},
        {"C:\\Games\\data", "C:\\Games\\data2\\a", std::nullopt},  // a sibling that shares the name's start
        {"C:\\Games\\data", "C:\\Games\\dat", std::nullopt},
        {"C:\\Games\\data", "C:\\Games", std::nullopt},
        {"C:\\Games\\data", "D:\\Games\\data\\a", std::nullopt},
        {"C:\\Games\\data", "C:\\Games\\x\\..\\data\\a", std::nullopt},  // nothing folded above the root
        {"C:\\Games\\data", "C:\\Games\\data\\..\\a", "..\\a"},         // nor below it: the caller's
        {"C:\\Games\\data", "\\Games\\data\\a", "a"},  // rooted: on the drive of the folder it is met in
        {"C:\\Games\\data", "C:Games\\data\\a", std::nullopt},  // from a current folder not known here
        {"C:\\", "C:\\anything", "anything"},
        {"\\\\server\\share\\data", "\\\\SERVER\\share\\data\\a", "a"},
        {"\\\\server\\share\\data", "\\share\\data\\a", std::nullopt},
        {"\\\\server\\share\\data", "\\data\\a", "a"},
        {"\\\\server\\share\\data", "C:\\server\\share\\data", std::nullopt},
    };
    for (const auto &[root, path, rest] : cases)
        EXPECT_EQ(platform::PathBelow(root, path), rest) << root << " " << path;
}

// Checks which paths carry a place of their own, which folders have none above them, and the
// longest path allowed.
TEST(Win32PathsTest, AbsolutePathsAndTopFoldersAreTheSystemsOwn)
{
    // A drive letter alone is enough, so "C:x" counts as absolute although it depends on that
    // drive's current folder. Such a path must not be put behind another folder.
    for (const char *path : {"C:\\x", "c:", "C:x", "\\x", "\\\\server\\share", "/x"})
        EXPECT_TRUE(platform::IsAbsolutePath(path)) << path;
    // A drive is a letter: "1:\x" is taken as a relative name.
    for (const char *path : {"x", "..\\x", ".", "1:\\x", ""})
        EXPECT_FALSE(platform::IsAbsolutePath(path)) << path;
    // A drive is a top folder without its separator: "C:" is one, "C:\" is not, so the form in
    // which the path is passed matters.
    for (const char *folder : {"", "C:", "\\", "Z:"})
        EXPECT_TRUE(platform::IsTopFolder(folder)) << folder;
    for (const char *folder : {"C:\\", "C:\\x", "abc"})
        EXPECT_FALSE(platform::IsTopFolder(folder)) << folder;
    // MAX_PATH counts the terminating NUL.
    EXPECT_FALSE(platform::PathTooLong("C:\\" + std::string(MAX_PATH - 4, 'x')));
    // The prefix has 3 characters. With MAX_PATH at 260, the line above makes 3 + 256 = 259, which
    // fits together with the NUL; here 3 + 257 = 260 leaves no room for it.
    EXPECT_TRUE(platform::PathTooLong("C:\\" + std::string(MAX_PATH - 3, 'x')));
}

// True means that nothing is left to make. These paths hold no folder name below a drive or root,
// so they are where going up through missing levels ends.
TEST(Win32ForceDirsTest, ADriveIsDoneWithoutTouchingAnything)
{
    for (const char *path : {"", "C:", "C:\\", "\\", "Z:"})
        EXPECT_TRUE(ForceDirs(path)) << path;
}

// ForceDirs succeeds alike for levels it makes and levels already there, with or without a
// separator at the end, so it can be called again for the same folder. A file in the way makes it
// fail and stays as it was.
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
    // A name that exists is not enough for IsDirectory: a plain file gives false.
    EXPECT_FALSE(IsDirectory(base + "\\file"));
    EXPECT_FALSE(fs::exists(dir.path() / "file" / "a"));
}

// Gives the tests an open archive of 20 known bytes and the output root that belongs beside it.
// The root is only a path at first; the steps under test have to make the folder.
class Win32OutputStepsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Offsets 0 to 9 hold the digits and 10 to 19 the letters, so an entry read from the wrong
        // place shows in its contents: the right one is "abcdefghij".
        WriteFile(dir.path() / "data.vfs", "0123456789abcdefghij");
        archive = platform::File::OpenForReading(dir / "data.vfs");
        // A position that is neither the start nor where an entry begins or ends, so that a test
        // can see whether writing an entry leaves it alone.
        archive.seek(4);
        root = dir.path().string() + "\\data\\";
    }

    // Writes one entry of the 10 bytes at offset 10, or gives the failure it ended with.
    std::optional<Failure> write(OutputSteps &steps, const std::string &name)
    {
        // An empty result means that the entry was written. The root is not passed here because
        // the OutputSteps object has it.
        return CatchFailure([&] { steps.writeEntry(name, archive, VfsEntry{0, 10, 10}); });
    }

    // Declared before the archive so that it is destroyed after it: members go in reverse order,
    // and the archive, which is open without sharing, has to be closed before its file can be
    // deleted.
    TempDir dir;
    platform::File archive;
    std::string root;
};

// An archive may name the same file with either separator or a mix, and the three spellings must
// end at one path.
TEST_F(Win32OutputStepsTest, EveryKindOfSeparatorGivesTheSameFile)
{
    for (const char *name : {"a/b/c.txt", "a\\b\\c.txt", "a/b\\c.txt"}) {
        // The tree is removed and new steps are made for each name, so the file read below can
        // only have come from this round.
        fs::remove_all(root);
        OutputSteps steps(OutputRoot(dir / "data.vfs"));
        EXPECT_EQ(steps.outputRoot(), root);
        EXPECT_FALSE(write(steps, name)) << name;
        EXPECT_EQ(ReadFile(root + "a\\b\\c.txt"), "abcdefghij") << name;
    }
    // The entries were read from offset 10, yet the position set in SetUp still stands: writing an
    // entry must not disturb a caller that is reading the archive in between.
    EXPECT_EQ(archive.position(), 4u);
}

// Entry names come from outside, so one that climbs above the root must be refused before a file
// or folder is made. The slash spellings are refused as well, which shows that separators are
// changed before the path is folded.
TEST_F(Win32OutputStepsTest, NamesThatClimbOutAreRefusedAndNothingLandsOutside)
{
    fs::create_directories(root);
    OutputSteps steps(root);
    // "a/b/../../../evil" goes two levels down and three up, so it ends one above the root. It
    // must be refused as a whole although its first steps stay inside.
    for (const std::string name : {"..\\evil", "a\\..\\..\\evil", "../evil", "a/b/../../../evil"}) {
        const std::optional<Failure> failure = write(steps, name);
        ASSERT_TRUE(failure) << name;
        EXPECT_EQ(failure->kind(), VfsFailureKind::OutsideRoot) << name;
    }
    // The system cuts the blanks and dots that end a path: these name the root itself at most,
    // which is a folder, so they fail on creating the file, wherever the system takes them.
    for (const std::string name : {".. ", "a\\..\\.. ", "...", ". ."}) {
        const std::optional<Failure> failure = write(steps, name);
        ASSERT_TRUE(failure) << name;
    }
    // An iterator over an empty folder equals the end iterator, so this says that the refused
    // names left nothing in the root, not even the folders "a" or "b".
    EXPECT_EQ(fs::directory_iterator(root), fs::directory_iterator());
    // Counts what lies one level above the root, where "..\evil" would have landed.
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
    // Not OutsideRoot: the name holds no ".." and is put behind the root like another, so it is
    // the system that refuses it when the file is to be made.
    EXPECT_EQ(failure->kind(), FailureKind::FileCreate);
    EXPECT_FALSE(fs::exists("C:\\Windows\\evil"));
}

// With an empty name the path to create is the root itself, separator and all. The root did not
// exist before, and the last check shows that it was made before creating the file failed.
TEST_F(Win32OutputStepsTest, TheEmptyNameFailsOnTheFolder)
{
    OutputSteps steps(root);
    const std::optional<Failure> failure = write(steps, "");
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), "Cannot create file \"" + root + "\". " + SystemText(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsDirectory(root));
}

// OpenRegularForReading is stricter than OpenForReading: it refuses whatever is not a file on
// disk, even where the system would open it.
TEST(Win32FileTest, AnArchiveMustBeAFileOnDisk)
{
    // A pipe with no one behind it and a device: opened, looked at and let go at once, never
    // read from, so nothing waits.
    TempDir dir;
    fs::create_directory(dir.path() / "folder");
    // The process id keeps two runs at the same time from meeting on one pipe name.
    const std::string pipeName = "\\\\.\\pipe\\vfs-test-" + std::to_string(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                           nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    // A pipe and a device can be opened, so their refusal is the program's own and carries
    // ERROR_NOT_SUPPORTED. A folder is turned down by the system with its usual code.
    const std::pair<std::string, DWORD> cases[] = {
        {pipeName, ERROR_NOT_SUPPORTED},
        {"NUL", ERROR_NOT_SUPPORTED},
        {dir / "folder", ERROR_ACCESS_DENIED},
    };
    for (const auto &[path, code] : cases) {
        const std::optional<Failure> failure = CatchFailure([&] { platform::File::OpenRegularForReading(path); });
        ASSERT_TRUE(failure) << path;
        EXPECT_EQ(failure->what(), "Cannot open file \"" + platform::FullPath(path) + "\". " + SystemText(code))
            << path;
    }
    ::CloseHandle(pipe);

    WriteFile(dir.path() / "data.vfs", "archive");
    platform::File archive = platform::File::OpenRegularForReading(dir / "data.vfs");
    char bytes[16] = {};
    // Asks for 16 bytes of a file of 7: a short count marks the end and is no failure.
    EXPECT_EQ(archive.read(bytes, sizeof bytes), 7u);
    EXPECT_EQ(archive.size(), 7u);
}

// A names list may come through a pipe, which has no size and gives its data piece by piece. A
// single read has to go on until the writing end is closed, not stop at the first piece.
TEST(Win32FileTest, APipeIsReadToItsEnd)
{
    // More than the pipe holds at once, written in pieces: every read takes what has come.
    const std::string pipeName = "\\\\.\\pipe\\vfs-test-read-" + std::to_string(::GetCurrentProcessId());
    const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                           4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string sent;
    for (int i = 0; sent.size() < 300000; ++i)
        sent += "name" + std::to_string(i) + "\n";
    // The writer needs a thread of its own: the pipe holds far less than is sent, so writing waits
    // for the reader and the reader waits for more. Flushing waits until the reader has taken what
    // was written; without that, disconnecting would throw away what is still in the pipe.
    std::thread writer([&] {
        ::ConnectNamedPipe(pipe, nullptr);
        // Goes on by the count the system reports, in pieces of at most 1000 bytes, the last one
        // shorter. A failed write ends the loop, and the comparison at the end then finds the
        // missing part.
        for (std::size_t at = 0; at < sent.size();) {
            DWORD written = 0;
            if (!::WriteFile(pipe, sent.data() + at, static_cast<DWORD>(std::min<std::size_t>(sent.size() - at, 1000)),
                             &written, nullptr))
                break;
            at += written;
        }
        ::FlushFileBuffers(pipe);
        ::DisconnectNamedPipe(pipe);
    });
    // Can be opened before or after the thread runs ConnectNamedPipe, because the pipe itself was
    // made above.
    platform::File list = platform::File::OpenForReading(pipeName);
    // There is room for 100 bytes more than are sent, so the read cannot finish by filling the
    // buffer and has to meet the end of the pipe.
    std::string received(sent.size() + 100, '\0');
    const std::size_t got = list.read(received.data(), received.size());
    writer.join();
    ::CloseHandle(pipe);
    // The other side going away is the normal end of a pipe and must not count as a read error.
    EXPECT_FALSE(list.readFailed());
    // No value, and not 0: the size of a pipe is unknown, which differs from an empty file.
    EXPECT_EQ(list.size(), std::nullopt);
    // Cut to the bytes received, so that the comparison finds missing bytes as well as extra ones.
    received.resize(got);
    EXPECT_EQ(received, sent);
}

// Both names lead to one file. Emptying that file in place would change "backup" too, so
// CreateForWriting has to put a new file under the name "old".
TEST(Win32FileTest, AReplacedFileLeavesItsOtherLinksAlone)
{
    TempDir dir;
    WriteFile(dir.path() / "old", "old contents");
    ASSERT_TRUE(::CreateHardLinkA((dir / "backup").c_str(), (dir / "old").c_str(), nullptr));
    platform::File created = platform::File::CreateForWriting(dir / "old");
    EXPECT_EQ(created.write("new", 3), 3u);
    EXPECT_TRUE(created.close());
    EXPECT_EQ(ReadFile(dir.path() / "old"), "new");
    EXPECT_EQ(ReadFile(dir.path() / "backup"), "old contents");
}

// The child's half of the next test: makes a transient file in the folder that test names, and
// is killed with it open.
TEST(Win32TransientFileTest, MadeByAProcessThatIsKilled)
{
    // Without the variable this is an ordinary run of the whole suite, where ending the process
    // would take the other tests along, so the test skips itself.
    const char *const folderPath = std::getenv("VFS_TRANSIENT_TEST_FOLDER");
    if (folderPath == nullptr)
        GTEST_SKIP() << "run by Win32TransientFileTest.NothingIsLeftOfAProcessKilledWithOneOpen";
    int error = 0;
    const std::optional<platform::Folder> folder = platform::Folder::Open(folderPath, error);
    ASSERT_TRUE(folder) << error;
    std::optional<platform::File> file = folder->createTransientFile("new.vfs.pack", error);
    ASSERT_TRUE(file) << platform::ErrorText(error);
    ASSERT_EQ(file->write("half an archive", 15), 15u);
    std::printf("made\n");
    // TerminateProcess does not flush the C library's buffers, so without this the word would be
    // lost and the parent could not tell that the file had been made.
    std::fflush(stdout);
    ::TerminateProcess(::GetCurrentProcess(), 9);
}

// The system removes a transient file when the process that made it is killed, as kill -9 or the
// task manager would end it.
TEST(Win32TransientFileTest, NothingIsLeftOfAProcessKilledWithOneOpen)
{
    TempDir dir;
    // The test starts its own executable again, with a filter that leaves just the child's half to
    // run.
    char self[MAX_PATH] = {};
    ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    // Set in this process because a child inherits its parent's environment. It is cleared after
    // the run, so nothing started later takes itself for the child.
    ASSERT_TRUE(::SetEnvironmentVariableA("VFS_TRANSIENT_TEST_FOLDER", dir.path().string().c_str()));
    const testing::ProgramResult result = testing::RunProgram(
        "\"" + std::string(self) + "\" --gtest_filter=Win32TransientFileTest.MadeByAProcessThatIsKilled");
    ::SetEnvironmentVariableA("VFS_TRANSIENT_TEST_FOLDER", nullptr);
    // The child passes 9 to TerminateProcess, whereas a gtest run that fails or skips ends with 1
    // or 0. The status together with the word "made" proves that it was killed while the file was
    // there; otherwise the empty folder below would prove nothing.
    EXPECT_EQ(result.status, 9u) << result.out << result.err;
    EXPECT_NE(result.out.find("made"), std::string::npos) << result.out;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// An open folder and what its names hold, seen without following anything.
class Win32FolderTest : public ::testing::Test {
protected:
    // Opens a folder by path for a test. ASSERT cannot be used in a function that returns a value,
    // so a failure is recorded and an empty Folder returned in its place.
    platform::Folder open(const std::string &path)
    {
        int error = 0;
        std::optional<platform::Folder> folder = platform::Folder::Open(path, error);
        EXPECT_TRUE(folder) << path << ": " << platform::ErrorText(error);
        return folder ? std::move(*folder) : platform::Folder();
    }

    testing::LinkedTempDir dir;
};

// Lays out one name of each sort and checks that inspect() tells what the name itself is. A link
// is reported as a link, whatever it leads to.
TEST_F(Win32FolderTest, NamesAreSeenAsWhatTheyHold)
{
    fs::create_directories(dir.path() / "top/sub");
    fs::create_directories(dir.path() / "outside");
    WriteFile(dir.path() / "top/file", "x");
    WriteFile(dir.path() / "top/readonly", "x");
    ::SetFileAttributesA((dir / "top/readonly").c_str(), FILE_ATTRIBUTE_READONLY);
    WriteFile(dir.path() / "outside/victim", "victim");
    ASSERT_TRUE(::CreateHardLinkA((dir / "top/second").c_str(), (dir / "top/file").c_str(), nullptr));
    ASSERT_TRUE(testing::MakeLink(dir / "top/folder-link", "..\\outside", true));
    // Windows may refuse to make a link to a file without a special right, so the result decides
    // whether that case is tested.
    const bool fileLinks = testing::MakeLink(dir / "top/file-link", dir / "outside/victim", false);

    const platform::Folder top = open(dir / "top");
    struct Case {
        std::string name;
        platform::NodeKind kind;
        bool readOnly;
    };
    // "FILE" finds "file", as names are taken without regard to case. The device names are Other
    // although the folder holds no such entries, so they are not mistaken for free names.
    std::vector<Case> cases = {
        {"file", platform::NodeKind::File, false},
        {"FILE", platform::NodeKind::File, false},
        {"second", platform::NodeKind::File, false},
        {"readonly", platform::NodeKind::File, true},
        {"sub", platform::NodeKind::Folder, false},
        {"missing", platform::NodeKind::Missing, false},
        {"NUL", platform::NodeKind::Other, false},
        {"aux", platform::NodeKind::Other, false},
        {"folder-link", platform::NodeKind::Link, false},
    };
    if (fileLinks)
        cases.push_back({"file-link", platform::NodeKind::Link, false});
    for (const Case &c : cases) {
        // Starts at a value that is no success, so the check sees that inspect() sets it to 0,
        // even for a name that is missing.
        int error = -1;
        const platform::NodeInfo node = top.inspect(c.name, error);
        EXPECT_EQ(error, 0) << c.name;
        EXPECT_EQ(node.kind, c.kind) << c.name;
        EXPECT_EQ(node.readOnly, c.readOnly) << c.name;
    }
    // Hard links are one file; the identity is the one its open file has.
    int error = 0;
    // The identity tells whether two names are one file, which comparing paths cannot do: "second"
    // is a hard link to "file" and must match, "readonly" must not.
    const std::optional<platform::FileIdentity> file = top.inspect("file", error).identity;
    ASSERT_TRUE(file);
    EXPECT_EQ(top.inspect("second", error).identity, file);
    EXPECT_NE(top.inspect("readonly", error).identity, file);
    EXPECT_EQ(platform::File::OpenForReading(dir / "top/second").identity(), file);
    ::SetFileAttributesA((dir / "top/readonly").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(Win32FolderTest, NamesThatOtherProgramsWouldReadOtherwiseAreRefused)
{
    // Windows cuts the blanks and dots that end a name, and a colon names a stream of a file:
    // made as they are, such names would be a file that other programs cannot open by name.
    fs::create_directories(dir.path() / "top");
    const platform::Folder top = open(dir / "top");
    // Besides those, the list has names that lead elsewhere ("..", ".") or hold a separator, and
    // the empty one. A Folder takes single names, so a path such as "a\b" is refused and not
    // followed.
    for (const std::string name : {"..", ".", ".. ", "a.", "a ", "a:b", "c:", "a\\b", "a/b", ""}) {
        int error = 0;
        // Missing comes with an error here, whereas a name that is just not there gives Missing
        // and error 0. A caller has to look at the error before taking the name as free.
        EXPECT_EQ(top.inspect(name, error).kind, platform::NodeKind::Missing) << name;
        EXPECT_EQ(error, ERROR_INVALID_NAME) << name;
        EXPECT_FALSE(top.makeFolder(name, error)) << name;
        EXPECT_EQ(error, ERROR_INVALID_NAME) << name;
        EXPECT_FALSE(top.createFile(name, error)) << name;
        EXPECT_EQ(error, ERROR_INVALID_NAME) << name;
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "top"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // nor beside it
}

// Creating replaces nothing: a file, a folder or a device under the name makes both createFile and
// makeFolder fail with an error that IsNameTaken knows, so a caller need not compare system codes.
TEST_F(Win32FolderTest, NamesAreMadeOnlyWhereNothingIs)
{
    fs::create_directories(dir.path() / "top/sub");
    WriteFile(dir.path() / "top/file", "keep");
    const platform::Folder top = open(dir / "top");
    for (const std::string name : {"file", "sub", "NUL", "Com1"}) {
        int error = 0;
        EXPECT_FALSE(top.createFile(name, error)) << name;
        EXPECT_TRUE(platform::IsNameTaken(error)) << name << ": " << error;
        EXPECT_FALSE(top.makeFolder(name, error)) << name;
        EXPECT_TRUE(platform::IsNameTaken(error)) << name << ": " << error;
    }
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "keep");

    int error = 0;
    ASSERT_TRUE(top.makeFolder("made", error));
    // The new folder is opened through its parent and the file made through the new folder. The
    // full path is used just to check where the bytes ended up.
    std::optional<platform::Folder> made = top.openFolder("made", error);
    ASSERT_TRUE(made);
    std::optional<platform::File> created = made->createFile("new.bin", error);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->write("bytes", 5), 5u);
    EXPECT_TRUE(created->close());
    EXPECT_EQ(ReadFile(dir.path() / "top/made/new.bin"), "bytes");
}

// Neither opening nor removing by name may reach what a link leads to. The folder and the file
// outside are looked at after each attempt.
TEST_F(Win32FolderTest, LinksAreNeverEnteredOrRemovedThrough)
{
    fs::create_directories(dir.path() / "top");
    fs::create_directories(dir.path() / "outside/inner");
    WriteFile(dir.path() / "outside/victim", "victim");
    ASSERT_TRUE(testing::MakeLink(dir / "top/away", dir / "outside", true));
    const bool fileLinks = testing::MakeLink(dir / "top/victim-link", dir / "outside/victim", false);
    const platform::Folder top = open(dir / "top");

    int error = 0;
    EXPECT_FALSE(top.openFolder("away", error));
    EXPECT_NE(error, 0);
    // Wine reads no link's target: it is unknown, which never resolves.
    EXPECT_EQ(top.linkTarget("away"), testing::UnderWine() ? "" : dir / "outside");
    // Three answers are possible: a path, an empty string for a link whose target cannot be read,
    // and no value when there is nothing under the name.
    EXPECT_EQ(top.linkTarget("missing"), std::nullopt);
    // Removing a folder link removes no folder (under Wine it is refused: Wine would remove the
    // folder it leads to).
    top.removeFile("away", error);
    // The result of the removal differs between Windows and Wine and is not checked; what has to
    // hold on both is that the folder outside still has its contents.
    EXPECT_TRUE(fs::is_directory(dir.path() / "outside/inner"));
    if (fileLinks) {
        EXPECT_EQ(top.linkTarget("victim-link"), testing::UnderWine() ? "" : dir / "outside/victim");
        top.removeFile("victim-link", error);
        EXPECT_EQ(ReadFile(dir.path() / "outside/victim"), "victim");
    }
    EXPECT_EQ(top.openFolder("missing", error), std::nullopt);
    EXPECT_TRUE(platform::IsNameMissing(error));
}

// removeFile takes away a name and not what else belongs to it: a folder is refused with the code
// for that condition, and removing one of two hard links leaves the file under the other name.
TEST_F(Win32FolderTest, OnlyFilesAndLinksAreRemoved)
{
    fs::create_directories(dir.path() / "top/sub");
    WriteFile(dir.path() / "top/file", "x");
    ASSERT_TRUE(::CreateHardLinkA((dir / "top/second").c_str(), (dir / "top/file").c_str(), nullptr));
    const platform::Folder top = open(dir / "top");
    int error = 0;
    EXPECT_FALSE(top.removeFile("sub", error));
    EXPECT_EQ(error, platform::ErrorCode(platform::Condition::IsAFolder));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/sub"));
    EXPECT_FALSE(top.removeFile("NUL", error));
    EXPECT_FALSE(top.removeFile("missing", error));
    EXPECT_TRUE(platform::IsNameMissing(error));
    EXPECT_TRUE(top.removeFile("second", error));
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
    EXPECT_FALSE(fs::exists(dir.path() / "top/second"));
}

// The counterpart of removeFile: a folder with something in it, a file, a missing name and a
// device are refused, and nothing is removed along with its contents.
TEST_F(Win32FolderTest, OnlyEmptyFoldersAreRemovedAsFolders)
{
    fs::create_directories(dir.path() / "top/empty");
    fs::create_directories(dir.path() / "top/full/inner");
    fs::create_directories(dir.path() / "outside");
    WriteFile(dir.path() / "top/file", "x");
    const bool folderLink = testing::MakeLink(dir / "top/away", dir / "outside", true);
    const platform::Folder top = open(dir / "top");
    int error = 0;
    for (const char *name : {"full", "file", "missing", "NUL"}) {
        EXPECT_FALSE(top.removeFolder(name, error)) << name;
        EXPECT_NE(error, 0) << name;
    }
    if (folderLink) {
        // The outcome for the link itself is left open; the folder it leads to has to stay.
        top.removeFolder("away", error);
        EXPECT_TRUE(fs::is_directory(dir.path() / "outside"));
    }
    EXPECT_TRUE(top.removeFolder("empty", error)) << error;
    EXPECT_FALSE(fs::exists(dir.path() / "top/empty"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "top/full/inner"));
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
}

TEST_F(Win32FolderTest, AHeldFolderCannotBeRenamedOrRemoved)
{
    // No one can put a link in the place of a folder the run holds, nor of one above it.
    fs::create_directories(dir.path() / "top/sub/inner");
    // Lives outside the block, so that the Folder objects for "top" and "sub" are gone when the
    // attempts are made and the innermost one is what is left.
    std::optional<platform::Folder> inner;
    {
        const platform::Folder top = open(dir / "top");
        int error = 0;
        std::optional<platform::Folder> sub = top.openFolder("sub", error);
        ASSERT_TRUE(sub);
        inner = sub->openFolder("inner", error);
        ASSERT_TRUE(inner);
    }
    for (const char *held : {"top", "top/sub", "top/sub/inner"}) {
        EXPECT_FALSE(::MoveFileExA((dir / held).c_str(), (dir / "moved").c_str(), 0)) << held;
        EXPECT_FALSE(::RemoveDirectoryA((dir / held).c_str())) << held;
    }
    inner.reset();
    // The same move that was refused now succeeds, so the refusals came from the held folder and
    // not from the paths or rights.
    EXPECT_TRUE(::MoveFileExA((dir / "top").c_str(), (dir / "moved").c_str(), 0));
}

TEST_F(Win32FolderTest, AFolderMovedAwayRegardlessKeepsItsNames)
{
    // What Windows forbids, a Unix program does to the files under Wine: move a held folder
    // and put a link to the outside in its place. Names go to the folder held, wherever it
    // now is; a folder removed so says that its names are missing.
    if (!testing::UnderWine())
        GTEST_SKIP() << "Windows lets no one move a folder the program holds";
    fs::create_directories(dir.path() / "top/sub/gone");
    fs::create_directories(dir.path() / "outside");
    const platform::Folder top = open(dir / "top");
    int error = 0;
    std::optional<platform::Folder> sub = top.openFolder("sub", error);
    // Looks into sub only if it was opened; the assertion on gone then covers both steps.
    std::optional<platform::Folder> gone = sub ? sub->openFolder("gone", error) : std::nullopt;
    ASSERT_TRUE(gone);
    const std::string subPath = testing::ShellQuoted(testing::UnixPath(dir / "top/sub"));
    // The order of the commands matters: "gone" is removed while its old path still holds, then
    // "sub" is moved, and only then is its name free for the link.
    ASSERT_TRUE(testing::RunOnUnixSide("rmdir " + testing::ShellQuoted(testing::UnixPath(dir / "top/sub/gone")) +
                                       "\nmv " + subPath + " " + testing::ShellQuoted(testing::UnixPath(dir / "top/moved")) +
                                       "\nln -s ../outside " + subPath));
    std::optional<platform::File> created = sub->createFile("x.bin", error);
    ASSERT_TRUE(created) << platform::ErrorText(error);
    created->close();
    // Made through the held folder, the file went along to "top/moved". Had the name been looked
    // up again by path, the link would have sent it to "outside".
    EXPECT_TRUE(fs::exists(dir.path() / "top/moved/x.bin"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "outside"));
    // Looking up the name in "top" finds the link now, while the sub object still stands for the
    // folder that was moved.
    EXPECT_EQ(top.inspect("sub", error).kind, platform::NodeKind::Link);

    EXPECT_FALSE(gone->createFile("y.bin", error));
    EXPECT_TRUE(platform::IsNameMissing(error)) << error;
    EXPECT_FALSE(gone->makeFolder("y", error));
    EXPECT_TRUE(platform::IsNameMissing(error)) << error;
}

// Two ways to one folder must give the same resolved path, so that places can be compared as text.
// The result has no separator at its end, even if the path passed in had one.
TEST_F(Win32FolderTest, TheResolvedPathIsWhereTheFolderReallyIs)
{
    fs::create_directories(dir.path() / "real/sub");
    ASSERT_TRUE(testing::MakeLink(dir / "alias", "real", true));
    const std::string real = open(dir / "real").resolvedPath();
    ASSERT_FALSE(real.empty());
    EXPECT_NE(real.back(), '\\');
    EXPECT_EQ(open(dir / "alias").resolvedPath(), real);
    EXPECT_EQ(open(dir / "real/sub/").resolvedPath(), real + "\\sub");
    // Takes the first three characters of the resolved path, such as "C:\". Without the separator,
    // "C:" would mean the current folder of that drive.
    EXPECT_EQ(open(real.substr(0, 3)).resolvedPath(), real.substr(0, 3));  // a drive keeps its separator
}

// Run with a Japanese locale (Wine then takes code page 932), where 0x5C can be the second byte
// of a character such as 0x95 0x5C; elsewhere these cases are skipped. (Wine 8 makes no file or
// folder whose name holds such a character, so only the path rules are run.)
class DoubleByteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the body of the test from running, so the checks below can count
        // on the code page.
        if (::GetACP() != 932)
            GTEST_SKIP() << "code page " << ::GetACP() << ", not 932";
    }
    static constexpr const char *kTable = "\x95\x5C";  // one character; its second byte is 0x5C
};

// A search for the byte 0x5C alone would cut this character in half. The rules have to step over a
// lead byte together with the byte after it.
TEST_F(DoubleByteTest, ASecondByteIsNeverASeparator)
{
    const std::string table = kTable;
    EXPECT_TRUE(platform::IsLeadByte('\x95'));
    EXPECT_FALSE(platform::IsLeadByte('a'));
    // The name ends in the byte of a backslash and still has no folder part.
    EXPECT_EQ(EntryFolder(table), "");
    EXPECT_EQ(EntryFolder("a\\" + table + ".txt"), "a\\");
    EXPECT_EQ(EntryFolder(table + "\\a.txt"), table + "\\");
    EXPECT_EQ(OutputRoot("C:\\Games\\" + table + ".vfs"), "C:\\Games\\" + table + "\\");
    EXPECT_EQ(OutputRoot("C:\\" + table + "\\data.vfs"), "C:\\" + table + "\\data\\");
    EXPECT_EQ(FoldRelativePath(table + "\\..\\b"), "b");
    EXPECT_EQ(FoldRelativePath("a\\" + table), "a\\" + table);
    EXPECT_EQ(platform::PathBelow("C:\\" + table, "C:\\" + table + "\\x"), "x");
    EXPECT_EQ(platform::PathBelow("C:\\x", "C:\\x\\" + table + "\\y"), table + "\\y");
    // Here the bytes 0x95 0x5C are followed by "x", which makes one name of two characters. Its
    // bytes begin like the root's, so a comparison byte by byte would take it for something below
    // the root.
    EXPECT_EQ(platform::PathBelow("C:\\" + table, "C:\\\x95\\x"), std::nullopt);
}

// Covers what replacing a file in an open folder needs: listing the names, opening a file without
// following a link, and renaming with or without leave to replace.
TEST_F(Win32FolderTest, NamesAreListedFilesOpenedOnlyAsFilesAndRenamedOnlyOverWhatIsAskedFor)
{
    fs::create_directories(dir.path() / "top/sub");
    fs::create_directories(dir.path() / "outside");
    WriteFile(dir.path() / "top/file", "x");
    WriteFile(dir.path() / "top/new", "new");
    ASSERT_TRUE(testing::MakeLink(dir / "top/folder-link", "..\\outside", true));
    const platform::Folder top = open(dir / "top");

    int error = 0;
    std::optional<std::vector<std::string>> names = top.names(error);
    ASSERT_TRUE(names) << error;
    // Sorted first, because the order of a folder's names is not part of what is tested. The link
    // is listed under its own name, and "." and ".." do not appear.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"file", "folder-link", "new", "sub"}));
    EXPECT_EQ(top.inspect("new", error).size, 3u);

    std::optional<platform::File> file = top.openFile("file", error);
    ASSERT_TRUE(file) << error;
    char byte = 0;
    EXPECT_EQ(file->read(&byte, 1), 1u);
    EXPECT_EQ(byte, 'x');
    // Closed so that no open handle stands in the way when "file" is replaced below.
    file->close();
    for (const std::string name : {"sub", "folder-link", "NUL", "missing", "a:b"}) {
        // Set back each round, so that an error left from the name before cannot pass for this
        // one's.
        error = 0;
        EXPECT_FALSE(top.openFile(name, error)) << name;
        EXPECT_NE(error, 0) << name;
    }

    // The third argument gives leave to replace. Without it the taken name is an error and its
    // contents stay; with it "file" gets the new contents and the old name is gone.
    EXPECT_FALSE(top.renameFile("new", "file", false, error));
    EXPECT_TRUE(platform::IsNameTaken(error)) << error;
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "x");
    EXPECT_TRUE(top.renameFile("new", "file", true, error)) << error;
    EXPECT_EQ(ReadFile(dir.path() / "top/file"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "top/new"));
}

}  // namespace
}  // namespace brimvale
