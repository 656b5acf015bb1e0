// The user's own names lists: $VFSUNPACK_NAMES, else names.list in the user's data folder, read
// after the program's when no --names is given.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hash_text.h"
#include "name_hash.h"
#include "cli_support.h"

namespace brimvale {
namespace {

// Every run of vfsunpack in this test program sees a home of its own with no names list in it
// and no $VFSUNPACK_NAMES, so that the tester's own lists never take part.
const bool kOwnHome = [] {
    static const TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    ::unsetenv("VFSUNPACK_NAMES");
    return true;
}();

class CliUserListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A copy of the program in a folder of its own, with its library and its names list.
        fs::create_directories(dir.path() / "bin/Projects");
        fs::copy_file(VFSUNPACK_PATH, dir.path() / "bin/vfsunpack");
        fs::copy_file(OXLIB_PATH, dir.path() / "bin" / fs::path(OXLIB_PATH).filename());
        program = dir / "bin/vfsunpack";
        programList = dir / "bin/Projects/FileNames.list";
        WriteFile(programList, "textures/a.dds\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        writer.add("textures/a.dds", "a").add("sounds/b.wav", "b").add("ui/c.png", "c");
        writer.writeTo(archive);
    }

    // vfsunpack with these variables set (an empty value unsets one).
    ProcessResult run(const std::vector<std::pair<std::string, std::string>> &variables,
                      const std::vector<std::string> &words)
    {
        std::vector<std::string> args;
        for (const auto &[name, value] : variables)
            args.push_back(value.empty() ? "-u" + name : name + "=" + value);
        args.push_back(program);
        args.insert(args.end(), words.begin(), words.end());
        return testing::RunProcess("/usr/bin/env", args, dir.path().string());
    }

    TempDir dir;
    std::string program;
    std::string programList;
    std::string archive;
};

TEST_F(CliUserListsTest, TheUsersOwnListIsReadAfterTheProgramsAndNamedInTheSummary)
{
    // Nothing of the user's: the program's list alone, and the summary as it always was.
    ProcessResult result = run({{"XDG_DATA_HOME", dir / "data"}}, {"extract", archive});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 3 entries, 3 bytes, in " + (dir / "data/") + "\n");

    // $XDG_DATA_HOME/brimvale-vfs-unpacker/names.list when it exists; an earlier list wins.
    const std::string own = dir / "data/brimvale-vfs-unpacker/names.list";
    fs::create_directories(fs::path(own).parent_path());
    WriteFile(own, "sounds/b.wav\ntextures/a.dds\n");
    result = run({{"XDG_DATA_HOME", dir / "data"}}, {"list", archive});
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, result.out.find("\t")), "textures/a.dds");
    EXPECT_NE(result.out.find("\nsounds/b.wav\t"), std::string::npos) << result.out;
    result = run({{"XDG_DATA_HOME", dir / "data"}}, {"unknown", archive});
    EXPECT_EQ(result.err, "2 of 3 entries named (66.6%), 1 unknown hash; names: 1 name from \"" + programList +
                              "\", 1 from \"" + own + "\"\n");

    // Without XDG_DATA_HOME, the one below HOME.
    result = run({{"XDG_DATA_HOME", ""}, {"HOME", dir.path().string()}}, {"list", archive});
    EXPECT_EQ(result.out.find("sounds/b.wav"), std::string::npos);
    fs::create_directories(dir.path() / ".local/share");
    fs::rename(dir.path() / "data/brimvale-vfs-unpacker", dir.path() / ".local/share/brimvale-vfs-unpacker");
    result = run({{"XDG_DATA_HOME", ""}, {"HOME", dir.path().string()}}, {"list", archive});
    EXPECT_NE(result.out.find("\nsounds/b.wav\t"), std::string::npos) << result.out;

    // --names names the lists: no other is read.
    result = run({{"HOME", dir.path().string()}}, {"list", archive, "--names", programList});
    EXPECT_EQ(result.out.find("sounds/b.wav"), std::string::npos);
}

TEST_F(CliUserListsTest, VfsunpackNamesNamesTheUsersListsInOrder)
{
    WriteFile(dir.path() / "one.list", "ui/c.png\n");
    WriteFile(dir.path() / "two.list", "sounds/b.wav\nui/c.png\n");
    const std::string own = dir / "data/brimvale-vfs-unpacker/names.list";
    fs::create_directories(fs::path(own).parent_path());
    WriteFile(own, "sounds/b.wav\n");
    // The variable takes the place of the file in the data folder; empty parts are passed over.
    const ProcessResult result =
        run({{"XDG_DATA_HOME", dir / "data"}, {"VFSUNPACK_NAMES", ":" + (dir / "one.list") + "::" + (dir / "two.list")}},
            {"extract", archive, "-o", dir / "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 3 entries, 3 bytes, in " + (dir / "out/") +
                              "; names: 1 name from \"" + programList + "\", 1 from \"" + (dir / "one.list") +
                              "\", 1 from \"" + (dir / "two.list") + "\"\n");
    EXPECT_TRUE(fs::exists(dir.path() / "out/sounds/b.wav"));

    // A list the variable names must be there; the program's may be missing when others are read.
    fs::remove(programList);
    ProcessResult missing = run({{"VFSUNPACK_NAMES", dir / "one.list"}}, {"list", archive});
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.err, "");
    missing = run({{"VFSUNPACK_NAMES", dir / "none.list"}}, {"list", archive});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "vfsunpack: Cannot open file \"" + (dir / "none.list") + "\". No such file or directory.\n");
}

}  // namespace
}  // namespace brimvale
