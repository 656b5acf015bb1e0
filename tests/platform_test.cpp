// The platform layer: attributes, folders, files and their positions, error texts, paths.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/failure.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(PlatformTest, ErrorTextsAreTheSystemsWithoutTrailingStops)
{
#if defined(_WIN32)
    // GTEST_SKIP returns from the test body, so on Windows the rest is still compiled but never
    // run.
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    EXPECT_EQ(platform::ErrorText(ENOENT), "No such file or directory");
    EXPECT_EQ(platform::ErrorText(EACCES), "Permission denied");
    // Zero and 99999 stand beside real error codes because even a number that names no error must
    // give a usable text.
    for (const int code : {ENOENT, EACCES, EISDIR, ENOSPC, 0, 99999}) {
        const std::string text = platform::ErrorText(code);
        // An ASSERT, not an EXPECT: calling back() on an empty string is undefined, so the test
        // has to end here if there is no text.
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
    // A trailing slash survives. The test creates none of these paths, so the result can't depend
    // on their being there.
    EXPECT_EQ(platform::FullPath("a/b/"), cwd + "/a/b/");
}

TEST(PlatformTest, ExecutableFolderHoldsThisTest)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    const std::string folder = platform::ExecutableFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), '/');
    // The folder already ends in a slash, so the name is simply appended. It must match the file
    // name of the built test program, or this check fails.
    EXPECT_TRUE(fs::exists(folder + "platform_test"));
}

TEST(PlatformTest, AttributesMarkFoldersOnly)
{
    TempDir dir;
    WriteFile(dir.path() / "file", "x");
    // Masked, because a folder may carry other attribute bits as well.
    EXPECT_EQ(platform::FileAttributes(dir.path().string()) & platform::kDirectoryAttribute,
              platform::kDirectoryAttribute);
    // The "no attributes" value is ruled out on its own, so that the masked check below speaks
    // about a file that was really found.
    EXPECT_NE(platform::FileAttributes(dir / "file"), platform::kNoAttributes);
    EXPECT_EQ(platform::FileAttributes(dir / "file") & platform::kDirectoryAttribute, 0u);
    EXPECT_EQ(platform::FileAttributes(dir / "missing"), platform::kNoAttributes);
    EXPECT_EQ(platform::FileAttributes(""), platform::kNoAttributes);
}

TEST(PlatformTest, CreateOneFolderMakesOneLevel)
{
    TempDir dir;
    EXPECT_TRUE(platform::CreateOneFolder(dir / "a"));
    // False means that this call made no folder, so a folder that already exists counts as false
    // too.
    EXPECT_FALSE(platform::CreateOneFolder(dir / "a"));
    // The parent "b" doesn't exist and is not created along the way.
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
    // Seeking is absolute: from 8, only "89" is left of the ten bytes, and the position then moves
    // by the 2 bytes read, not the 16 asked for.
    in.seek(8);
    EXPECT_EQ(in.read(buffer, 16), 2u);  // the end of the file: fewer bytes
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(in.position(), 10u);
    // This offset is 2 to the power 32. Cut to 32 bits it would become 0, and the read would
    // wrongly return the first byte.
    in.seek(0x100000000ull);  // past the end is no error; nothing is there
    EXPECT_EQ(in.read(buffer, 1), 0u);

    platform::File out = platform::File::CreateForWriting(dir / "out");
    EXPECT_EQ(out.write("abc", 3), 3u);
    // Going back overwrites in place: "abc" with "XY" written at 1 becomes "aXY", with the length
    // unchanged.
    out.seek(1);
    EXPECT_EQ(out.write("XY", 2), 2u);
    out.close();
    EXPECT_EQ(ReadFile(dir.path() / "out"), "aXY");
}

TEST(PlatformTest, CopiesBetweenFilesMoveBothPositions)
{
    TempDir dir;
    WriteFile(dir.path() / "in", "0123456789");
    platform::File in = platform::File::OpenForReading(dir / "in");
    platform::File out = platform::File::CreateForWriting(dir / "out");
    EXPECT_EQ(in.size(), 10u);
    // The two positions differ on purpose, so that mixing them up would show: copying 5 bytes
    // moves the source from 2 to 7 and the target from 1 to 6.
    in.seek(2);
    out.seek(1);
    const std::size_t copied = out.copyFrom(in, 5);
    // Zero is how copyFrom reports that it can't copy here. The skip also leaves out the fault
    // check at the end.
    if (copied == 0)
        GTEST_SKIP() << "no copy between files on this system";
    EXPECT_EQ(copied, 5u);
    EXPECT_EQ(in.position(), 7u);
    EXPECT_EQ(out.position(), 6u);
    EXPECT_EQ(out.copyFrom(in, 100), 3u);  // the end of the source
    out.close();
    // Byte 0 was never written, since the target started at 1, and such a gap reads as zero. The
    // explicit length 1 keeps that zero byte, which a plain literal would lose.
    EXPECT_EQ(ReadFile(dir.path() / "out"), std::string("\0", 1) + "23456789");

    // Faults are injected on reads and writes, so while they are, nothing is copied this way.
    platform::IoFaults faults;
    platform::SetIoFaults(&faults);
    platform::File again = platform::File::CreateForWriting(dir / "again");
    // The source stood at its end after the last copy. Without this rewind, a result of 0 would
    // prove nothing.
    in.seek(0);
    EXPECT_EQ(again.copyFrom(in, 5), 0u);
    // The registered pointer refers to a local variable, so it must be cleared before the test
    // returns. The check above is an EXPECT, so a failure there still reaches this line.
    platform::SetIoFaults(nullptr);
}

TEST(PlatformTest, CreatingCutsAnExistingFileButNeverAReadOnlyOne)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    WriteFile(dir.path() / "old", "old content");
    // Nothing is written: creating the file is enough to cut its old content to zero bytes.
    platform::File(platform::File::CreateForWriting(dir / "old")).close();
    EXPECT_EQ(fs::file_size(dir.path() / "old"), 0u);

    WriteFile(dir.path() / "readonly", "keep");
    fs::permissions(dir.path() / "readonly", fs::perms::owner_read);
    try {
        platform::File::CreateForWriting(dir / "readonly");
        FAIL() << "a read-only file was replaced";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::FileCreate);
        EXPECT_EQ(failure.what(), "Cannot create file \"" + (dir / "readonly") + "\". Permission denied");
    }
    // The refusal has to come before any cutting, so the old content must still be there.
    EXPECT_EQ(ReadFile(dir.path() / "readonly"), "keep");
}

TEST(PlatformTest, OpeningForReadingRefusesMissingFilesAndFolders)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    // POSIX lets a folder be opened read-only, so the second case needs a check beyond a
    // successful open.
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
    const fs::path before = fs::current_path();
    // The current folder belongs to the whole process, so it has to be put back before other tests
    // run.
    fs::current_path(dir.path());
    try {
        platform::File::OpenForReading("nothing.vfs");
        // FAIL would return at once and skip restoring the current folder; ADD_FAILURE records the
        // error and carries on.
        ADD_FAILURE() << "no failure";
    } catch (const Failure &failure) {
        // The expected path is asked from the system, because the temporary folder's own path may
        // run through a symbolic link.
        EXPECT_EQ(failure.what(), "Cannot open file \"" + fs::current_path().string() +
                                      "/nothing.vfs\". No such file or directory");
    }
    fs::current_path(before);
}

TEST(PlatformTest, SymbolicLinkTargetsAreReadNotFollowed)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    WriteFile(dir.path() / "file", "x");
    fs::create_symlink("file", dir.path() / "link");
    fs::create_symlink("/nowhere/at/all", dir.path() / "dangling");
    // The target comes back as stored in the link, not made absolute.
    EXPECT_EQ(platform::SymbolicLinkTarget(dir / "link"), "file");
    EXPECT_EQ(platform::SymbolicLinkTarget(dir / "dangling"), "/nowhere/at/all");
    // A plain file and a missing path give the same empty result, so callers can't tell them apart
    // by it.
    EXPECT_EQ(platform::SymbolicLinkTarget(dir / "file"), std::nullopt);
    EXPECT_EQ(platform::SymbolicLinkTarget(dir / "missing"), std::nullopt);
}

TEST(FailureTest, TheBoxAddsAStopOnlyAfterCharactersAboveIt)
{
    // The last character is compared with '.', 0x2E. A comma (0x2C) and a hyphen (0x2D) lie below
    // it and add nothing, while a slash (0x2F) is the first above it and gets a stop. An empty
    // text stays empty.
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
