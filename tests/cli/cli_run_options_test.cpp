// extract and pack: what a run may be asked beyond its work: a hint where the folder beside the
// archive cannot be made, a dry run, going on past a failed entry.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::TempDir;
using testing::VfsWriter;
using testing::WriteFile;

ProcessResult Vfsunpack(const std::vector<std::string> &args)
{
    return testing::RunProcess(VFSUNPACK_PATH, args);
}

class CliRunOptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        WriteFile(names, "textures/a.dds\nsounds/b.wav\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        writer.add("textures/a.dds", "aaaa").add("sounds/b.wav", "bb").add(0x0F11350Du, "?");
        writer.writeTo(archive);
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST_F(CliRunOptionsTest, AFolderBesideTheArchiveThatCannotBeMadeHintsAtOut)
{
    // /dev/fd/3 is the archive; no folder can be made beside it in /dev/fd, not even by root.
    ProcessResult result = testing::RunProcess(
        "/bin/sh", {"-c", "exec 3<\"$1\"; exec \"$0\" extract /dev/fd/3 -n \"$2\"", VFSUNPACK_PATH, archive, names});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("vfsunpack: Cannot create file \"/dev/fd/3_unpacked\". ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(". The folder beside the archive cannot be made: use --out DIR to write elsewhere.\n"),
              std::string::npos)
        << result.err;

    // A failure further down is the entry's own: no hint.
    WriteFile(dir.path() / "data", "a file where the folder would be");
    result = Vfsunpack({"extract", archive, "-n", names});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err.find("--out"), std::string::npos) << result.err;

    result = testing::RunProcess("/bin/sh", {"-c", "exec 3<\"$1\"; exec \"$0\" extract /dev/fd/3 -n \"$2\" -o \"$3\"",
                                             VFSUNPACK_PATH, archive, names, dir / "out"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(testing::ReadFile(dir.path() / "out/textures/a.dds"), "aaaa");
}

}  // namespace
}  // namespace brimvale
