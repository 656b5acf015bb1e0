// Reading the archive header and records.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "failure.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "vfs_format.h"

namespace brimvale {
namespace {

using testing::TempDir;
using testing::VfsWriter;
using testing::WriteFile;

// Each test builds an archive image in memory, has it written to a file in a fresh temporary
// directory and reopened for reading, then parses it from there. ReadVfsHeader comes first: it
// leaves the position at 8, where the records start, and each ReadVfsEntry then moves on by one
// 12-byte record. The two report short input differently: a cut header gives an empty result, a
// cut record throws Failure. The tests declare the directory before the file, so the file object
// is destroyed first.
platform::File OpenBytes(const TempDir &dir, const std::string &bytes)
{
    WriteFile(dir.path() / "a.vfs", bytes);
    return platform::File::OpenForReading(dir / "a.vfs");
}

TEST(VfsFormatTest, AcceptsExactlyTheTwoMagics)
{
    struct Case {
        const char *bytes;
        bool accepted;
    };
    // The accepted rows are byte reversals of each other. The third row swaps the 16-bit halves of
    // the first, and the fourth differs from it only in the last byte.
    const Case cases[] = {
        {"\x0D\x35\x11\x0F", true},
        {"\x0F\x11\x35\x0D", true},
        {"\x11\x0F\x0D\x35", false},
        {"\x0D\x35\x11\x0E", false},
        {"VFS\x01", false},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // Four zero bytes complete the 8-byte header, so a wrong magic is still read successfully
        // and only IsVfsMagic rejects it.
        platform::File file = OpenBytes(dir, std::string(c.bytes, 4) + std::string(4, '\0'));
        const auto header = ReadVfsHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(IsVfsMagic(header->Magic), c.accepted) << std::hex << header->Magic;
    }
}

TEST(VfsFormatTest, BothMagicsReadEveryFieldLittleEndian)
{
    for (const std::uint32_t magic : {kVfsMagic, kVfsMagicReversed}) {
        TempDir dir;
        VfsWriter writer(magic);
        writer.addRecord(0x11223344u, 0xFFFFFFFFu, 0x80000000u).addRecord(0xA1B2C3D4u, 7, 4096);
        platform::File file = OpenBytes(dir, writer.bytes());
        const auto header = ReadVfsHeader(file);
        ASSERT_TRUE(header);
        EXPECT_EQ(header->Magic, magic);
        EXPECT_EQ(header->EntryCount, 2);
        EXPECT_EQ(file.position(), 8u);

        const VfsEntry first = ReadVfsEntry(file);
        EXPECT_EQ(first.NameHash, 0x11223344u);
        EXPECT_EQ(first.Size, 0xFFFFFFFFu);     // never negative
        EXPECT_EQ(first.Offset, 0x80000000u);  // a position past 2 GiB
        // 8 header bytes plus one 12-byte record; the second record ends at 32.
        EXPECT_EQ(file.position(), 20u);
        const VfsEntry second = ReadVfsEntry(file);
        EXPECT_EQ(second.NameHash, 0xA1B2C3D4u);
        EXPECT_EQ(second.Size, 7u);
        EXPECT_EQ(second.Offset, 4096u);
        EXPECT_EQ(file.position(), 32u);
    }
}

TEST(VfsFormatTest, EntryCountIsSigned)
{
    struct Case {
        std::string bytes;
        std::int32_t count;
    };
    // The explicit length of 4 keeps the zero bytes: without it, the row starting with \x00 would
    // become an empty string.
    const Case cases[] = {
        {std::string("\xFF\xFF\xFF\xFF", 4), -1},
        {std::string("\x00\x00\x00\x80", 4), INT_MIN},
        {std::string("\xFF\xFF\xFF\x7F", 4), INT_MAX},
        {std::string("\x00\x00\x00\x00", 4), 0},
    };
    for (const Case &c : cases) {
        TempDir dir;
        platform::File file = OpenBytes(dir, std::string("\x0D\x35\x11\x0F", 4) + c.bytes);
        EXPECT_EQ(ReadVfsHeader(file)->EntryCount, c.count);
    }
}

TEST(VfsFormatTest, AFileShorterThanAHeaderHasNone)
{
    // The literal supplies seven bytes, enough for the longest prefix tried; it must grow if kSize
    // does.
    for (std::size_t length = 0; length < VfsHeader::kSize; ++length) {
        TempDir dir;
        platform::File file = OpenBytes(dir, std::string("\x0D\x35\x11\x0F\x01\x00\x00", length));
        EXPECT_FALSE(ReadVfsHeader(file)) << length;
    }
}

TEST(VfsFormatTest, ARecordCutShortIsAReadError)
{
    TempDir dir;
    VfsWriter writer;
    writer.addRecord(1, 2, 3);
    std::string bytes = writer.bytes();
    // The header and one record take 20 bytes, so 19 remain: the header is whole and the record
    // lacks its last byte.
    bytes.resize(bytes.size() - 1);
    platform::File file = OpenBytes(dir, bytes);
    ASSERT_TRUE(ReadVfsHeader(file));
    try {
        ReadVfsEntry(file);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::StreamRead);
        EXPECT_STREQ(failure.what(), "Stream read error");
    }
}

TEST(VfsFormatTest, TheHeaderIsReadFromTheStartWhereverTheFileStands)
{
    TempDir dir;
    VfsWriter writer;
    writer.addRecord(1, 2, 3);
    platform::File file = OpenBytes(dir, writer.bytes());
    // Offset 15 lies inside the only record, with 5 bytes left, too few for a header read from
    // there.
    file.seek(15);
    ASSERT_TRUE(ReadVfsHeader(file));
    EXPECT_EQ(file.position(), 8u);
    EXPECT_EQ(ReadVfsEntry(file).NameHash, 1u);
}

}  // namespace
}  // namespace brimvale
