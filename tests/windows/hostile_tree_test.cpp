// Whole runs into a tree that others change while the run goes on, and that may hold the archive
// itself: whatever is planted or swapped between two entries, nothing outside the output folder
// changes, the archive stays as it was, and other links to a replaced file keep their contents.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "platform.h"
#include "support/hostile_tree.h"
#include "support/run_modes.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "paths.h"
#include "unpack.h"
#include "win32_support.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::SystemText;
using testing::UnderWine;
using testing::VfsWriter;

std::size_t HandleCount()
{
    DWORD count = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &count);
    return count;
}

class Win32HostileTreeTest : public testing::HostileTree<testing::LinkedTempDir> {
protected:
    Win32HostileTreeTest() : HostileTree(HandleCount) {}
};

TEST_P(Win32HostileTreeTest, TheArchiveIsNeverAnOutputFile)
{
    // The archive in its own output folder, under its own name and through an NTFS hard link:
    // each entry that would replace it creates nothing and ends the run.
    struct Case {
        const char *label;
        std::string entry;
        std::function<void(const std::string &archive)> prepare;
    };
    const Case cases[] = {
        {"its own name", "data.vfs", nullptr},
        {"its own name in other letters", "DATA.VFS", nullptr},
        {"a hard link to it", "sub/copy.vfs",
         [&](const std::string &archive) {
             fs::create_directories(root() + "sub");
             ASSERT_TRUE(::CreateHardLinkA((root() + "sub\\copy.vfs").c_str(), archive.c_str(), nullptr));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        expectArchiveKept(c.entry, c.prepare);
    }
}

TEST_P(Win32HostileTreeTest, AReplacedFileLeavesItsOtherLinksAlone)
{
    // A backup made with hard links, or another user's file linked into the tree.
    fs::create_directories(root() + "sub");
    ASSERT_TRUE(::CreateHardLinkA((root() + "sub\\linked.bin").c_str(), (dir / "outside\\victim").c_str(), nullptr));
    testing::WriteFile(root() + "kept.bin", "old");
    ASSERT_TRUE(::CreateHardLinkA((dir / "outside\\backup").c_str(), (root() + "kept.bin").c_str(), nullptr));
    const VfsWriter writer = archiveOf({{"sub/linked.bin", "new bytes"}, {"kept.bin", "new"}});
    EXPECT_EQ(run(writer), "");
    EXPECT_EQ(ReadFile(root() + "sub\\linked.bin"), "new bytes");
    EXPECT_EQ(ReadFile(root() + "kept.bin"), "new");
    EXPECT_EQ(ReadFile(dir.path() / "outside/backup"), "old");
}

TEST_P(Win32HostileTreeTest, NamesNoFileCanHaveCreateNothing)
{
    // A device holds its names in every folder, and the system cuts a final dot or blank: the
    // file would not be the one the report shows.
    for (const std::string entry : {"NUL", "sub/COM1", "Aux", "con.txt", "lpt9.log", "nul/inner.bin", "dot.",
                                    "blank ", "folder./x.bin"}) {
        const VfsWriter writer = archiveOf({{"first.bin", "first"}, {entry, "somewhere else"}, {"last.bin", "last"}});
        EXPECT_EQ(run(writer), "Entry \"" + entry + "\" is not a valid file name on this system") << entry;
        EXPECT_EQ(ReadFile(root() + "first.bin"), "first");
        EXPECT_FALSE(fs::exists(root() + "last.bin")) << entry;
        EXPECT_FALSE(fs::exists(root() + "sub")) << entry;
        fs::remove(root() + "first.bin");
    }
    // Under Wine a Unix pipe can lie in the tree: it is never written into.
    if (UnderWine()) {
        ASSERT_TRUE(testing::RunOnUnixSide("mkfifo " + testing::ShellQuoted(testing::UnixPath(root() + "fifo"))));
        const VfsWriter writer = archiveOf({{"fifo", "into a pipe"}});
        EXPECT_EQ(run(writer), "Cannot create file \"" + root() + "fifo\". " + SystemText(ERROR_FILE_EXISTS));
    }
}

TEST_P(Win32HostileTreeTest, APathLongerThanTheSystemTakesFailsBeforeAnythingIsMade)
{
    fs::remove(root());
    for (const std::size_t folders : {std::size_t{120}, std::size_t{75000}}) {
        std::string deep;
        for (std::size_t i = 0; i < folders; ++i)
            deep += "d/";
        deep += "x.bin";
        const VfsWriter writer = archiveOf({{deep, "too deep"}});
        EXPECT_EQ(run(writer), "Cannot create file \"" + root() + RelativePath(deep) + "\". " +
                                   SystemText(ERROR_FILENAME_EXCED_RANGE));
        EXPECT_FALSE(fs::exists(root()));
    }
}

TEST_P(Win32HostileTreeTest, ALinkPlantedBetweenEntriesLeadsNowhere)
{
    // A folder this run made, trusted by nothing: the link planted in it is seen, whether it
    // leads to a folder or to a file outside.
    struct Case {
        std::string planted;
        bool folder;
        std::string entry;
    };
    for (const Case &c : {Case{"away", true, "sub/away/x.bin"}, Case{"victim", false, "sub/victim"}}) {
        fs::remove_all(root());
        bool planted = false;
        const VfsWriter writer = archiveOf({{"sub/a.bin", "a"}, {c.entry, "planted"}, {"sub/c.bin", "c"}});
        const std::string text = run(writer, [&](const std::string &name) {
            if (name == "sub/a.bin")
                planted = testing::MakeLink(root() + "sub\\" + c.planted,
                                            dir / (c.folder ? "outside" : "outside\\victim"), c.folder);
        });
        if (!planted && !c.folder)
            continue;  // no right to make a link to a file here
        EXPECT_TRUE(planted);
        EXPECT_EQ(text, "Entry \"" + c.entry + "\" lies outside the output folder");
        EXPECT_EQ(ReadFile(root() + "sub\\a.bin"), "a");
        EXPECT_FALSE(fs::exists(root() + "sub\\c.bin"));
        EXPECT_FALSE(fs::exists(dir / "outside\\x.bin"));
        testing::RemoveSpecialFilesBelow(root());
    }
}

TEST_P(Win32HostileTreeTest, AFolderSwappedForALinkBetweenEntriesLeadsNowhere)
{
    // The run holds the folders it walked: no Windows program can rename one to put a link in
    // its place. Under Wine a Unix program can all the same; the run then goes on in the folder
    // it holds, wherever that now is, inside the tree.
    const VfsWriter writer = archiveOf({{"sub/a.bin", "a"}, {"sub/b.bin", "b"}, {"sub/deeper/c.bin", "c"}});
    bool refused = false;
    bool swapped = false;
    const std::string text = run(writer, [&](const std::string &name) {
        if (name != "sub/a.bin")
            return;
        refused = !::MoveFileExA((root() + "sub").c_str(), (root() + "moved").c_str(), 0);
        if (refused && UnderWine()) {
            const std::string sub = testing::ShellQuoted(testing::UnixPath(root() + "sub"));
            swapped = testing::RunOnUnixSide("mv " + sub + " " + testing::ShellQuoted(testing::UnixPath(root() + "moved")) +
                                             "\nln -s " + testing::ShellQuoted(testing::UnixPath(dir / "outside")) + " " +
                                             sub);
        }
    });
    EXPECT_TRUE(refused);
    std::vector<std::string> outside;
    for (const auto &item : fs::directory_iterator(dir.path() / "outside"))
        outside.push_back(item.path().filename().string());
    EXPECT_EQ(outside, std::vector<std::string>{"victim"});
    if (swapped) {
        EXPECT_EQ(ReadFile(root() + "moved\\a.bin"), "a");
        EXPECT_EQ(ReadFile(root() + "moved\\b.bin"), "b");
        // Wine keeps each folder by the path it had when opened, and opens no new folder in one
        // that a Unix program moved: the last entry then fails, or lands where its folder went.
        if (text.empty())
            EXPECT_EQ(ReadFile(root() + "moved\\deeper\\c.bin"), "c");
        else
            EXPECT_EQ(text.rfind("Cannot create file \"" + root() + "sub\\deeper\\c.bin\". ", 0), 0u) << text;
    } else {
        EXPECT_EQ(text, "");
        EXPECT_EQ(ReadFile(root() + "sub\\b.bin"), "b");
        EXPECT_EQ(ReadFile(root() + "sub\\deeper\\c.bin"), "c");
    }
}

TEST_P(Win32HostileTreeTest, AnOutputFolderRemovedDuringARunIsMadeAgain)
{
    // No Windows program can remove the output folder while the run holds it. Under Wine a Unix
    // program can all the same: the run then makes it again and goes on.
    const VfsWriter writer = archiveOf({{"first.bin", "first"}, {"sub/second.bin", "second"}, {"last.bin", "last"}});
    bool refused = false;
    bool removed = false;
    const std::string text = run(writer, [&](const std::string &name) {
        if (name != "first.bin")
            return;
        refused = !::RemoveDirectoryA(root().c_str()) && !::MoveFileExA(root().c_str(), (dir / "gone").c_str(), 0);
        if (refused && UnderWine())
            removed = testing::RunOnUnixSide("rm -r " + testing::ShellQuoted(testing::UnixPath(root())));
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(removed, UnderWine());
    EXPECT_EQ(text, "");
    EXPECT_EQ(fs::exists(root() + "first.bin"), !removed);
    EXPECT_EQ(ReadFile(root() + "sub\\second.bin"), "second");
    EXPECT_EQ(ReadFile(root() + "last.bin"), "last");
}

TEST_P(Win32HostileTreeTest, ASiblingThatSharesTheRootsNameIsOutside)
{
    // "data2" starts with "data", and lies beside it, not in it.
    fs::create_directories(dir.path() / "work/data2");
    ASSERT_TRUE(testing::MakeLink(root() + "relative", "..\\data2", true));
    ASSERT_TRUE(testing::MakeLink(root() + "absolute", dir / "work\\data2", true));
    for (const std::string name : {"relative/x", "absolute/x"}) {
        const VfsWriter writer = archiveOf({{name, "escaped"}});
        EXPECT_EQ(run(writer), "Entry \"" + name + "\" lies outside the output folder");
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "work/data2"));
}

TEST_P(Win32HostileTreeTest, LinksThatStayInsideAreFollowedWhereTheirTargetCanBeRead)
{
    // Wine reads no link's target: every link then counts as leading outside.
    fs::create_directories(root() + "real");
    int error = 0;
    const std::string real = platform::Folder::Open(root() + "real", error)->resolvedPath();
    ASSERT_TRUE(testing::MakeLink(root() + "relative", "real", true));
    ASSERT_TRUE(testing::MakeLink(root() + "absolute", real, true));
    for (const std::string name : {"relative/x.bin", "absolute/y.bin"}) {
        const VfsWriter writer = archiveOf({{name, "through the link"}});
        if (UnderWine()) {
            EXPECT_EQ(run(writer), "Entry \"" + name + "\" lies outside the output folder");
        } else {
            EXPECT_EQ(run(writer), "");
            EXPECT_EQ(ReadFile(root() + "real\\" + name.substr(name.find('/') + 1)), "through the link");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Mode, Win32HostileTreeTest, ::testing::Bool(), testing::RunModeName);

}  // namespace
}  // namespace brimvale
