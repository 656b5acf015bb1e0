// Packing on Windows, whose file systems take names without regard to case: a tree extracted
// there holds an entry's file where a differently cased folder of an earlier entry was made.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hash_index.h"
#include "name_list.h"
#include "pack.h"
#include "platform.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "unpack.h"

namespace brimvale {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::VfsWriter;

TEST(Win32PackTest, NamesThatDifferOnlyInCaseFindTheirFiles)
{
    EXPECT_EQ(platform::NameKey("Textures\\a.dds"), platform::NameKey("textures\\A.DDS"));
    EXPECT_NE(platform::NameKey("textures\\a.dds"), platform::NameKey("textures\\b.dds"));

    TempDir dir;
    const NameList names = NameList::FromText("Textures/A.dds\ntextures/b.DDS\n");
    const HashIndex index = BuildHashIndex(names);
    VfsWriter().add("Textures/A.dds", "a").add("textures/b.DDS", "b").add("TEXTURES/A.DDS", "unknown").writeTo(dir / "old.vfs");
    UnpackOptions unpack;
    unpack.outputRoot = dir / "tree";
    UnpackEvents quiet;
    ASSERT_EQ(UnpackArchive(dir / "old.vfs", names, index, unpack, quiet), UnpackResult::Unpacked);

    PackOptions options;
    options.like = dir / "old.vfs";
    struct Told : PackEvents {
        void notInNames(const std::string &path) override { ADD_FAILURE() << "not in the names: " << path; }
        void missing(const std::string &name, bool) override { ADD_FAILURE() << "missing: " << name; }
    } told;
    const PackResult result = PackTree(dir / "tree", dir / "new.vfs", names, options, told);
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(ReadFile(dir / "new.vfs"), ReadFile(dir / "old.vfs"));
}

}  // namespace
}  // namespace brimvale
