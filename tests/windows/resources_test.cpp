// The resources vfsunpack.exe carries: the icon, the manifest and the version information.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform.h"

namespace brimvale {
namespace {

// The layout of an icon group resource (the SDK does not declare it).
#pragma pack(push, 2)
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
// Packed to two bytes, an entry takes 14 bytes and the header 6, so one image gives 20 in all;
// default packing would pad the entry to 16 and shift every field after the header.
struct IconGroup {
    WORD reserved;
    WORD type;
    WORD count;
    IconGroupEntry entries[1];
};
#pragma pack(pop)

class ResourcesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Mapped as data, the program's resources can be read without running any of its code.
        module = ::LoadLibraryExA(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module, nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when the assertion in SetUp failed, so the handle may
        // still be null here.
        if (module != nullptr)
            ::FreeLibrary(module);
    }

    // Copies the bytes out of the mapped module, so the result outlives FreeLibrary. A resource
    // that is not found comes back as an empty string.
    std::string resource(LPCSTR name, LPCSTR type) const
    {
        const HRSRC found = ::FindResourceA(module, name, type);
        if (found == nullptr)
            return std::string();
        const auto *data = static_cast<const char *>(::LockResource(::LoadResource(module, found)));
        return std::string(data, ::SizeofResource(module, found));
    }

    // The block key joins language 0x0419 and code page 0x04E3, which is 1251, the same pair the
    // Translation value must hold. A missing string and an empty one both return "".
    std::string versionText(const std::vector<char> &info, const std::string &name) const
    {
        void *value = nullptr;
        UINT length = 0;
        const std::string path = "\\StringFileInfo\\041904E3\\" + name;
        if (!::VerQueryValueA(info.data(), path.c_str(), &value, &length) || length == 0)
            return std::string();
        return std::string(static_cast<const char *>(value));
    }

    const std::string program = platform::ExecutableFolder() + "vfsunpack.exe";
    HMODULE module = nullptr;
};

TEST_F(ResourcesTest, MainIconIsOne32By32ImageOf32Bits)
{
    const std::string group = resource("MAINICON", MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    // The copy below reads 20 bytes, so a shorter resource must stop the test first.
    ASSERT_GE(group.size(), sizeof(IconGroup));
    IconGroup icons;
    std::memcpy(&icons, group.data(), sizeof icons);
    EXPECT_EQ(icons.count, 1);
    EXPECT_EQ(icons.entries[0].width, 32);
    EXPECT_EQ(icons.entries[0].height, 32);
    EXPECT_EQ(icons.entries[0].bitCount, 32);
}

TEST_F(ResourcesTest, TheManifestAsksForCommonControls6)
{
    const std::string manifest = resource(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));  // RT_MANIFEST
    ASSERT_FALSE(manifest.empty());
    // Each part is searched for on its own, so the order and spacing of the attributes do not
    // matter.
    for (const char *part : {"type=\"win32\"", "version=\"1.0.0.0\"", "processorArchitecture=\"*\"",
                             "name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST_F(ResourcesTest, VersionInformation)
{
    const DWORD size = ::GetFileVersionInfoSizeA(program.c_str(), nullptr);
    ASSERT_GT(size, 0u);
    // VerQueryValueA hands out pointers into this buffer, so it must outlive fixed and
    // translation.
    std::vector<char> info(size);
    ASSERT_TRUE(::GetFileVersionInfoA(program.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &length));
    // Each half packs two 16-bit numbers: 0 and 1 read as 0.0 and 0.1, version 0.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, 1u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0u);
    EXPECT_EQ(fixed->dwProductVersionLS, 1u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD *translation = nullptr;
    ASSERT_TRUE(::VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation),
                                 &length));
    // Four bytes are two WORDs, so exactly one pair of language and code page.
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0419);
    EXPECT_EQ(translation[1], 1251);

    EXPECT_EQ(versionText(info, "FileDescription"), "Brimvale VFS Unpacker");
    EXPECT_EQ(versionText(info, "FileVersion"), "0.0.0.1");
    EXPECT_EQ(versionText(info, "ProductVersion"), "1.0.0.0");
    EXPECT_FALSE(versionText(info, "CompanyName").empty());
    // These pass whether the string is present but empty or not there at all, since versionText
    // returns "" for both.
    for (const char *empty : {"InternalName", "LegalCopyright", "OriginalFilename", "ProductName"})
        EXPECT_EQ(versionText(info, empty), "") << empty;
}

}  // namespace
}  // namespace brimvale
