// The names list's line rules, the hash library and the index from hash to name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hashlib/name_hash.h"
#include "hashlib/oxlib.h"
#include "names/hash_index.h"
#include "names/hash_text.h"
#include "names/name_list.h"
#include "platform/failure.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Checks how text is cut into lines, how a line is hashed with FNV-1a, and how a hash leads back
// to its line. This helper turns a list into plain strings so that whole lists compare in one
// expectation, and checks each line's C string on the way, because the hash reads up to a NUL. In
// the index tests the text becomes a list, the list an index, and a lookup needs both, so the two
// must come from the same text.
std::vector<std::string> Lines(const NameList &list)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.count(); ++i) {
        lines.emplace_back(list[i]);
        // The form handed to the hash library ends exactly where the line does.
        EXPECT_EQ(std::string(list.c_str(i)), lines.back());
    }
    return lines;
}

struct LineCase {
    const char *label;
    std::string text;
    std::vector<std::string> lines;
};

// CR LF is one end, while a CR or LF alone is an end of its own, so "a\n\rb" gives "a", "" and
// "b". An end closes its line and does not open another: "a\r\n" is one line, not two.
TEST(NameListTest, SplitsLinesByTheRules)
{
    using namespace std::string_literals;
    // The texts with a NUL inside need the s suffix; converted from a plain literal they would
    // stop at the NUL, and the case would test a shorter text.
    const LineCase cases[] = {
        {"CR LF", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        {"LF", "a\nb\nc\n", {"a", "b", "c"}},
        {"CR", "a\rb\rc\r", {"a", "b", "c"}},
        {"mixed ends", "a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"LF CR is two ends", "a\n\rb\n\rc", {"a", "", "b", "", "c"}},
        {"LF CR at the very end", "a\n\r", {"a", ""}},
        {"last line without an end", "a\r\nb", {"a", "b"}},
        {"two ends at the end make one empty line", "a\r\nb\r\n\r\n", {"a", "b", ""}},
        {"empty text", "", {}},
        {"NUL first", "\0a\nb"s, {}},
        {"NUL ends the text", "a\nb\0c\nd"s, {"a", "b"}},
        {"NUL right after a line end", "a\n\0b"s, {"a"}},
        {"blanks and case are kept", " Tex/A.dds \t\nB\\c", {" Tex/A.dds \t", "B\\c"}},
        {"empty lines in the middle", "\n\na", {"", "", "a"}},
        {"only a line end", "\r\n", {""}},
        {"8-bit bytes pass through", "\xc4\xe0\xed\xed\xfb\xe5", {"\xc4\xe0\xed\xed\xfb\xe5"}},
    };
    for (const LineCase &c : cases)
        EXPECT_EQ(Lines(NameList::FromText(c.text)), c.lines) << c.label;
}

TEST(NameListTest, LoadsTheFileAsItIs)
{
    TempDir dir;
    // The last two bytes are LF CR, two ends, which makes the fourth line empty. A read that
    // translated line ends would lose it.
    WriteFile(dir.path() / "names.list", "a\r\nb\rc\n\r");
    EXPECT_EQ(Lines(NameList::LoadFromFile(dir / "names.list")), (std::vector<std::string>{"a", "b", "c", ""}));
}

TEST(NameListTest, MissingFileFailsWithItsFullPathAndTheSystemText)
{
#if defined(_WIN32)
    GTEST_SKIP() << "POSIX paths and error texts; tests/windows has the Windows cases";
#endif
    TempDir dir;
    const std::string path = dir / "Projects/FileNames.list";
    try {
        NameList::LoadFromFile(path);
        FAIL() << "no failure";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::FileOpen);
        EXPECT_STREQ(failure.what(), ("Cannot open file \"" + path + "\". No such file or directory").c_str());
    }
}

TEST(NameListTest, IndexOutsideTheListFails)
{
    const NameList list = NameList::FromText("a\nb");
    EXPECT_EQ(list.at(1), "b");
    // The list holds two lines, so 2 is the first index past it. The index is signed up to the
    // message, which says (-1) and not a huge unsigned number.
    for (long long index : {-1LL, 2LL, 100LL}) {
        try {
            list.at(index);
            FAIL() << index;
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::ListIndex);
            EXPECT_EQ(failure.what(), "List index out of bounds (" + std::to_string(index) + ")");
        }
    }
}

TEST(HashLibraryTest, IsFnv1aOverTheBytesBeforeTheNul)
{
    // With no bytes to mix in, the result is the FNV offset basis itself. For "a" it is
    // (0x811C9DC5 xor 0x61) times 0x01000193, kept to 32 bits.
    EXPECT_EQ(GetHash(""), 0x811C9DC5u);
    EXPECT_EQ(GetHash("a"), 0xE40C292Cu);
    EXPECT_EQ(GetHash("foobar"), 0xBF9CF968u);
    // Nothing is folded: case, blanks and separators all count.
    EXPECT_NE(HashName("Textures/A.dds"), HashName("textures/a.dds"));
    EXPECT_NE(HashName("textures\\a.dds"), HashName("textures/a.dds"));
    EXPECT_NE(HashName("a "), HashName("a"));
    // The length 3 keeps the NUL and the "b" in the string, so it is the hashing that stops there.
    EXPECT_EQ(HashName(std::string("a\0b", 3)), HashName("a"));
}

TEST(HashTextTest, IsEightUpperCaseDigits)
{
    EXPECT_EQ(HashText(0), "00000000");
    // Small values are padded on the left, so the text has the same width for every hash.
    EXPECT_EQ(HashText(0x1000), "00001000");
    EXPECT_EQ(HashText(0xE40C292Cu), "E40C292C");
    EXPECT_EQ(HashText(0xFFFFFFFFu), "FFFFFFFF");
}

// Holds a list together with the index built from it. A name goes through its hash and back, so a
// listed name returns itself unless an earlier line has the same hash.
class HashIndexTest : public ::testing::Test {
protected:
    void build(const std::string &text)
    {
        // The list is replaced first, because the index is built from it and would otherwise
        // describe the previous text.
        list = NameList::FromText(text);
        index = BuildHashIndex(list);
    }
    std::string nameOf(const std::string &name) const { return FindNameByHash(list, index, HashName(name)); }

    NameList list;
    HashIndex index;
};

TEST_F(HashIndexTest, EveryLineIsHashedTheLastOneToo)
{
    build("a\r\nb\r\nc\r\n");
    EXPECT_EQ(index.recordCount(), 3u);
    EXPECT_EQ(nameOf("a"), "a");
    EXPECT_EQ(nameOf("c"), "c");
    EXPECT_EQ(BaseRecordsText(index.recordCount()), "Base Records: 3");

    // The second CR LF closes an empty line, which counts as the fourth record and is found as "",
    // not in the unknown form.
    build("a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(index.recordCount(), 4u);
    EXPECT_EQ(FindNameByHash(list, index, GetHash("")), "");
}

TEST_F(HashIndexTest, AListWithNoLinesGivesZeroRecordsAndUnknownNames)
{
    // The length 4 keeps the bytes behind the NUL; without it both texts would be empty and the
    // second round would prove nothing new.
    for (const std::string &text : {std::string(), std::string("\0abc", 4)}) {
        build(text);
        EXPECT_EQ(index.recordCount(), 0u);
        EXPECT_EQ(nameOf("abc"), "__Unknown/" + HashText(HashName("abc")));
    }
}

TEST_F(HashIndexTest, UnknownHashesTakeTheUnknownFormWithAllDigits)
{
    build("a\nb");
    EXPECT_EQ(FindNameByHash(list, index, 0), "__Unknown/00000000");
    EXPECT_EQ(FindNameByHash(list, index, 0x0F11350Du), "__Unknown/0F11350D");
    EXPECT_EQ(FindNameByHash(list, index, 0xABCDEF01u), "__Unknown/ABCDEF01");
}

TEST_F(HashIndexTest, TheEarlierOfTwoLinesWithOneHashWins)
{
    // "costarring" and "liquid" are a known FNV-1a 32-bit collision.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    // Three of the five lines share one hash, yet all five count as records. The second build
    // swaps the two names, which shows that position decides and not spelling.
    build("x\ncostarring\ny\nliquid\ncostarring");
    EXPECT_EQ(nameOf("liquid"), "costarring");
    EXPECT_EQ(index.recordCount(), 5u);
    build("liquid\ncostarring");
    EXPECT_EQ(nameOf("costarring"), "liquid");
}

TEST_F(HashIndexTest, LinesComeBackExactlyAsListed)
{
    build("Textures\\Sky/Clouds.DDS \nold town.map\n\t tab");
    EXPECT_EQ(nameOf("Textures\\Sky/Clouds.DDS "), "Textures\\Sky/Clouds.DDS ");
    EXPECT_EQ(nameOf("\t tab"), "\t tab");
    // Without its closing blank the name has another hash, so it is unknown.
    EXPECT_EQ(nameOf("Textures\\Sky/Clouds.DDS"), "__Unknown/" + HashText(HashName("Textures\\Sky/Clouds.DDS")));
}

TEST_F(HashIndexTest, EveryNameOfALargeListIsFound)
{
    std::string text;
    // Folders repeat after 97 names, but the file number keeps each name different. The check
    // below also needs their hashes to differ, since a later name would otherwise come back as an
    // earlier one.
    for (int i = 0; i < 20000; ++i)
        text += "folder" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".bin\n";
    build(text);
    ASSERT_EQ(index.recordCount(), 20000u);
    for (std::size_t i = 0; i < list.count(); ++i)
        ASSERT_EQ(FindNameByHash(list, index, HashName(std::string(list[i]))), list[i]) << i;
}

TEST_F(HashIndexTest, TheCallbackRunsOnceAfterEachName)
{
    list = NameList::FromText("a\nb\nc\n");
    int calls = 0;
    BuildHashIndex(list, [&] { ++calls; });
    EXPECT_EQ(calls, 3);
}

}  // namespace
}  // namespace brimvale
