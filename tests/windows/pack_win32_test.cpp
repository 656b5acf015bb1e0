// Packing on Windows, whose file systems take names without regard to case (a tree extracted
// there holds an entry's file where a differently cased folder of an earlier entry was made),
// and whose files carry attributes and access control lists that a replaced archive keeps.
#include <gtest/gtest.h>

#include <windows.h>
#include <sddl.h>

#include <filesystem>
#include <string>
#include <vector>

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
    const PackResult result = PackTree(dir / "tree", dir / "new.vfs", FeedOf(names), options, told);
    EXPECT_EQ(result.added, 0u);
    EXPECT_EQ(ReadFile(dir / "new.vfs"), ReadFile(dir / "old.vfs"));
}

// A replaced archive keeps what Windows says of who may see and use it: its attributes, made
// the new file's before a byte of it is written.
TEST(Win32PackTest, ForceKeepsTheAttributesOfTheArchiveItReplaces)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "tree");
    testing::WriteFile(dir.path() / "tree" / "a.txt", "a");
    const NameList names = NameList::FromText("");
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_NORMAL}}) {
        SCOPED_TRACE(attributes);
        testing::WriteFile(dir.path() / "old.vfs", "the old archive");
        ASSERT_TRUE(::SetFileAttributesA((dir / "old.vfs").c_str(), attributes));
        PackOptions options;
        options.force = true;
        PackEvents quiet;
        PackTree(dir / "tree", dir / "old.vfs", FeedOf(names), options, quiet);
        const DWORD now = ::GetFileAttributesA((dir / "old.vfs").c_str());
        EXPECT_EQ(now & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), attributes & ~DWORD{FILE_ATTRIBUTE_NORMAL});
        EXPECT_NE(ReadFile(dir / "old.vfs"), "the old archive");
    }
}

// The access control list of a file as text (SDDL).
std::string AccessList(const std::string &path)
{
    DWORD needed = 0;
    ::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    char *text = nullptr;
    if (needed == 0 ||
        !::GetFileSecurityA(path.c_str(), DACL_SECURITY_INFORMATION, descriptor.data(), needed, &needed) ||
        !::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor.data(), SDDL_REVISION_1,
                                                                DACL_SECURITY_INFORMATION, &text, nullptr))
        return "unknown";
    const std::string list = text;
    ::LocalFree(text);
    return list;
}

// A replaced archive keeps its access control list: one that lets no one but its owner (and the
// system) at it stays so, where a new file would let everyone read it.
TEST(Win32PackTest, ForceKeepsTheAccessControlList)
{
    TempDir dir;
    std::filesystem::create_directories(dir.path() / "tree");
    testing::WriteFile(dir.path() / "tree" / "a.txt", "a");
    testing::WriteFile(dir.path() / "old.vfs", "the old archive");
    std::string owned = AccessList(dir / "old.vfs");
    const std::string everyone = "(A;;0x1200a9;;;WD)";  // read and run, as a new file has it
    const std::size_t at = owned.find(everyone);
    ASSERT_NE(at, std::string::npos) << owned;
    owned.erase(at, everyone.size());
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorA(owned.c_str(), SDDL_REVISION_1, &descriptor,
                                                                       nullptr));
    const BOOL set = ::SetFileSecurityA((dir / "old.vfs").c_str(), DACL_SECURITY_INFORMATION, descriptor);
    ::LocalFree(descriptor);
    ASSERT_TRUE(set);
    ASSERT_EQ(AccessList(dir / "old.vfs"), owned);

    PackOptions options;
    options.force = true;
    PackEvents quiet;
    const NameList none = NameList::FromText("");
    PackTree(dir / "tree", dir / "old.vfs", FeedOf(none), options, quiet);
    EXPECT_EQ(AccessList(dir / "old.vfs"), owned);
    EXPECT_NE(ReadFile(dir / "old.vfs"), "the old archive");
}

}  // namespace
}  // namespace brimvale
