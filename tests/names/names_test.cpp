// The names list's line rules, the hash library and the index from hash to name.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#endif

#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "name_hash.h"
#include "oxlib.h"
#include "hash_index.h"
#include "hash_text.h"
#include "line_reader.h"
#include "name_list.h"
#include "name_subset.h"
#include "failure.h"
#include "support/installed_faults.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

using testing::TempDir;
using testing::WriteFile;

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

// Shared by the whole list and the subset, which must split a file the same way.
const std::vector<LineCase> &LineCases()
{
    using namespace std::string_literals;
    static const std::vector<LineCase> cases = {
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
    return cases;
}

TEST(NameListTest, SplitsLinesByTheRules)
{
    for (const LineCase &c : LineCases())
        EXPECT_EQ(Lines(NameList::FromText(c.text)), c.lines) << c.label;
}

TEST(NameListTest, LoadsTheFileAsItIs)
{
    TempDir dir;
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

TEST(NameListTest, TheProgramsListLiesInProjectsWithTheSystemsSeparator)
{
    const std::string separator(1, platform::kSeparator);
    EXPECT_EQ(ProgramNamesListPath("bin" + separator), "bin" + separator + "Projects" + separator + "FileNames.list");
    EXPECT_EQ(ProgramNamesListPath(""), "Projects" + separator + "FileNames.list");
}

TEST(NameListTest, IndexOutsideTheListFails)
{
    const NameList list = NameList::FromText("a\nb");
    EXPECT_EQ(list.at(1), "b");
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
    EXPECT_EQ(GetHash(""), 0x811C9DC5u);
    EXPECT_EQ(GetHash("a"), 0xE40C292Cu);
    EXPECT_EQ(GetHash("foobar"), 0xBF9CF968u);
    // Nothing is folded: case, blanks and separators all count.
    EXPECT_NE(HashName("Textures/A.dds"), HashName("textures/a.dds"));
    EXPECT_NE(HashName("textures\\a.dds"), HashName("textures/a.dds"));
    EXPECT_NE(HashName("a "), HashName("a"));
    EXPECT_EQ(HashName(std::string("a\0b", 3)), HashName("a"));
}

TEST(HashTextTest, IsEightUpperCaseDigits)
{
    EXPECT_EQ(HashText(0), "00000000");
    EXPECT_EQ(HashText(0x1000), "00001000");
    EXPECT_EQ(HashText(0xE40C292Cu), "E40C292C");
    EXPECT_EQ(HashText(0xFFFFFFFFu), "FFFFFFFF");
}

TEST(HashTextTest, OffsetsTakeTheSameEightDigits)
{
    EXPECT_EQ(OffsetText(0), "00000000");
    EXPECT_EQ(OffsetText(0x2C), "0000002C");
    EXPECT_EQ(OffsetText(0x7FFFFFFFu), "7FFFFFFF");
    EXPECT_EQ(OffsetText(0xFFFFFFFFu), "FFFFFFFF");
}

class HashIndexTest : public ::testing::Test {
protected:
    void build(const std::string &text)
    {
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

    build("a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(index.recordCount(), 4u);
    EXPECT_EQ(FindNameByHash(list, index, GetHash("")), "");
}

TEST_F(HashIndexTest, AListWithNoLinesGivesZeroRecordsAndUnknownNames)
{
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
    EXPECT_EQ(nameOf("Textures\\Sky/Clouds.DDS"), "__Unknown/" + HashText(HashName("Textures\\Sky/Clouds.DDS")));
}

TEST_F(HashIndexTest, EveryNameOfALargeListIsFound)
{
    std::string text;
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

TEST(HashIndexOfHashesTest, FindGivesThePlaceOfTheFirstEqualHash)
{
    const std::uint32_t hashes[] = {7, 0, 0xFFFFFFFFu, 7, 0x80000000u, 0, 0x00010000u};
    const HashIndex index = HashIndex::OfHashes(hashes, std::size(hashes));
    const std::pair<std::uint32_t, std::optional<std::size_t>> cases[] = {
        {7, 0},           {0, 1},           {0xFFFFFFFFu, 2}, {0x80000000u, 4},
        {0x00010000u, 6}, {1, std::nullopt}, {0x00020000u, std::nullopt}, {0x7FFFFFFFu, std::nullopt},
    };
    for (const auto &[hash, place] : cases)
        EXPECT_EQ(index.find(hash), place) << HashText(hash);
    EXPECT_EQ(HashIndex::OfHashes(nullptr, 0).find(0), std::nullopt);

    // Hashes that share their low or their high bits, each listed twice, all keep their first
    // place; the table fills and probes far past one slot.
    std::vector<std::uint32_t> many;
    std::map<std::uint32_t, std::size_t> first;
    for (int round = 0; round < 2; ++round) {
        for (std::uint32_t i = 0; i < 3000; ++i) {
            for (const std::uint32_t hash : {i << 16, i}) {
                first.emplace(hash, many.size());
                many.push_back(hash);
            }
        }
    }
    const HashIndex large = HashIndex::OfHashes(many.data(), many.size());
    for (const auto &[hash, place] : first)
        ASSERT_EQ(large.find(hash), place) << HashText(hash);
    for (std::uint32_t i = 0; i < 3000; ++i)
        ASSERT_EQ(large.find((i << 16) | 0x8000u), std::nullopt) << i;
}

// The subset reads through a buffer of this size: the cases below put line ends, NULs and long
// lines on either side of its edge.
constexpr std::size_t kReadSize = std::size_t{1} << 20;

// Numbered lines, no two alike and none empty, `length` bytes in all, the last ended by an LF.
std::string Filler(std::size_t length)
{
    std::string text;
    for (int i = 0; text.size() + 48 < length; ++i)
        text += "data/filler/folder" + std::to_string(i % 97) + "/file" + std::to_string(i) + ".bin\n";
    text += std::string(length - text.size() - 1, 'z') + '\n';
    return text;
}

std::uint32_t HashAbsentFrom(const std::set<std::uint32_t> &present)
{
    std::uint32_t hash = 0x12345678u;
    while (present.count(hash) != 0)
        ++hash;
    return hash;
}

// Loads `path` whole and as a subset for `wanted`, and checks that the subset answers every
// wanted hash as the whole list does, that it holds exactly the first line of each wanted hash
// found, in file order, and that it knows every hash it was asked for.
void ExpectSubsetAgreesWithTheWholeList(const std::string &path, const std::vector<std::uint32_t> &wanted,
                                        const std::string &label)
{
    const NameList full = NameList::LoadFromFile(path);
    const HashIndex fullIndex = BuildHashIndex(full);
    const NameSubset subset = LoadNameSubset(path, wanted);
    for (const std::uint32_t hash : wanted) {
        const std::string expected = FindNameByHash(full, fullIndex, hash);
        const std::string actual = FindNameByHash(subset.list, subset.index, hash);
        if (actual != expected) {
            ADD_FAILURE() << label << ": hash " << HashText(hash) << " gives \"" << actual << "\", not \"" << expected
                          << "\"";
            return;
        }
        if (!subset.covers(hash)) {
            ADD_FAILURE() << label << ": hash " << HashText(hash) << " is not among the wanted";
            return;
        }
    }
    const std::set<std::uint32_t> wantedSet(wanted.begin(), wanted.end());
    std::set<std::uint32_t> seen;
    std::vector<std::string> firsts;
    for (std::size_t i = 0; i < full.count(); ++i) {
        const std::uint32_t hash = HashName(full.c_str(i));
        if (wantedSet.count(hash) != 0 && seen.insert(hash).second)
            firsts.emplace_back(full[i]);
    }
    const std::vector<std::string> kept = Lines(subset.list);
    ASSERT_EQ(kept.size(), firsts.size()) << label;
    for (std::size_t i = 0; i < kept.size(); ++i)
        ASSERT_EQ(kept[i], firsts[i]) << label << ": line " << i;
}

// Every line of the whole list, and one hash that no line has.
std::vector<std::uint32_t> HashesOfEveryLineAndOneMore(const std::string &path)
{
    const NameList full = NameList::LoadFromFile(path);
    std::set<std::uint32_t> present;
    for (std::size_t i = 0; i < full.count(); ++i)
        present.insert(HashName(full.c_str(i)));
    std::vector<std::uint32_t> hashes(present.begin(), present.end());
    hashes.push_back(HashAbsentFrom(present));
    return hashes;
}

TEST(NameSubsetTest, SplitsLinesAsTheWholeListDoes)
{
    TempDir dir;
    const std::string path = dir / "names.list";
    for (const LineCase &c : LineCases()) {
        WriteFile(path, c.text);
        ExpectSubsetAgreesWithTheWholeList(path, HashesOfEveryLineAndOneMore(path), c.label);
    }
}

TEST(NameSubsetTest, LinesAcrossTheReadBufferEdgeSplitAsInTheWholeList)
{
    using namespace std::string_literals;
    constexpr std::size_t R = kReadSize;
    struct EdgeCase {
        const char *label;
        std::string text;
        std::size_t at;         // where `expected` must stand, to be sure the case tests the edge
        std::string expected;
        std::vector<std::string> alsoWanted;  // names that are not lines of the whole list
    };
    const EdgeCase cases[] = {
        {"CR LF split by the edge is one end", Filler(R - 5) + "edge\r\nnext\r\n", R - 1, "\r\n", {""}},
        {"CR at the edge before a line", Filler(R - 5) + "edge\rnext", R - 1, "\rn", {""}},
        {"LF at the edge, CR after it", Filler(R - 5) + "edge\n\rnext", R - 1, "\n\r", {}},
        {"CR LF ending at the edge", Filler(R - 6) + "edge\r\nnext\n", R - 2, "\r\nn", {""}},
        {"a line across the edge", Filler(R - 10) + "across/the/edge.bin\nnext", R - 10, "across", {}},
        {"a file of one read ending in CR", Filler(R - 5) + "edge\r", R - 1, "\r", {""}},
        {"a file of one read ending in a line", Filler(R - 4) + "edge", R - 4, "edge", {""}},
        {"a file of one read and one byte", Filler(R) + "x", R, "x", {""}},
        {"NUL right after the edge", Filler(R - 5) + "edge\n\0after\n"s, R, "\0a"s, {"after"}},
        {"NUL later in the second read", Filler(R - 5) + "edge\nmore\r\nbefore\0after\nlast"s, R, "more", {"after", "last"}},
        {"CR at the edge, NUL after it", Filler(R - 5) + "edge\r\0after"s, R - 1, "\r\0"s, {"", "after"}},
        {"a line longer than several reads", Filler(1000) + std::string(4 * R + 7, 'L') + "\r\nafter\n", 1000, "LLL", {""}},
        // The long line fills the first buffer, then the grown one, whose last byte is the CR.
        {"CR LF split by the edge of a grown buffer", std::string(2 * R - 1, 'L') + "\r\nnext", 2 * R - 1, "\r\n", {""}},
    };
    TempDir dir;
    const std::string path = dir / "names.list";
    for (const EdgeCase &c : cases) {
        ASSERT_EQ(c.text.compare(c.at, c.expected.size(), c.expected), 0) << c.label;
        WriteFile(path, c.text);
        std::vector<std::uint32_t> wanted = HashesOfEveryLineAndOneMore(path);
        for (const std::string &name : c.alsoWanted)
            wanted.push_back(HashName(name));
        ExpectSubsetAgreesWithTheWholeList(path, wanted, c.label);
    }
}

TEST(NameSubsetTest, TheFirstLineWithAWantedHashWinsHoweverOftenItIsWanted)
{
    // "costarring" and "liquid" are a known FNV-1a 32-bit collision.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    TempDir dir;
    const std::string path = dir / "names.list";
    WriteFile(path, "x\ncostarring\ny\nliquid\ncostarring\nx\nz");
    const std::vector<std::uint32_t> wanted = {HashName("z"), HashName("liquid"), HashName("x"),
                                               HashName("liquid"), HashName("z"), 0xABCDEF01u};
    const NameSubset subset = LoadNameSubset(path, wanted);
    EXPECT_EQ(Lines(subset.list), (std::vector<std::string>{"x", "costarring", "z"}));
    EXPECT_EQ(FindNameByHash(subset.list, subset.index, HashName("liquid")), "costarring");
    EXPECT_EQ(FindNameByHash(subset.list, subset.index, HashName("x")), "x");
    EXPECT_EQ(FindNameByHash(subset.list, subset.index, 0xABCDEF01u), "__Unknown/ABCDEF01");
    // A line of the file that was not asked for is unknown to the subset.
    EXPECT_EQ(FindNameByHash(subset.list, subset.index, HashName("y")), "__Unknown/" + HashText(HashName("y")));
    EXPECT_FALSE(subset.covers(HashName("y")));
    ExpectSubsetAgreesWithTheWholeList(path, wanted, "collision");

    // Whichever of the two comes first wins, however many lines stand before and between them.
    for (const int before : {0, 1, 14, 15, 16, 17, 40}) {
        for (const int between : {0, 15, 16}) {
            std::string text;
            for (int i = 0; i < before; ++i)
                text += "before" + std::to_string(i) + "\n";
            text += "liquid\n";
            for (int i = 0; i < between; ++i)
                text += "between" + std::to_string(i) + "\n";
            text += "costarring\n";
            WriteFile(path, text);
            const NameSubset pair = LoadNameSubset(path, {HashName("costarring")});
            EXPECT_EQ(Lines(pair.list), std::vector<std::string>{"liquid"}) << before << " " << between;
        }
    }
}

// Counts the bytes that reads ask for, and lets them all pass. Installed while it lives.
class ReadCounter : public platform::IoFaults {
public:
    std::size_t allowRead(std::size_t count) override
    {
        asked += count;
        return count;
    }
    std::uint64_t asked = 0;

private:
    testing::InstalledFaults m_installed{*this};
};

TEST(NameSubsetTest, StopsReadingOnceEveryWantedHashHasItsLine)
{
    TempDir dir;
    const std::string path = dir / "names.list";
    const std::string text = "a\nb\nc\n" + Filler(2 * kReadSize) + "late\n" + Filler(3 * kReadSize);
    WriteFile(path, text);
    const std::pair<const char *, std::vector<std::string>> cases[] = {
        {"nothing wanted", {}},
        {"lines of the first read, each wanted twice", {"c", "a", "c", "a"}},
        {"a line of a later read", {"b", "late", "late"}},
    };
    for (const auto &[label, names] : cases) {
        std::vector<std::uint32_t> wanted;
        for (const std::string &name : names)
            wanted.push_back(HashName(name));
        std::uint64_t asked = 0;
        NameSubset subset;
        {
            ReadCounter counter;
            subset = LoadNameSubset(path, wanted);
            asked = counter.asked;
        }
        EXPECT_LT(asked, text.size()) << label;
        for (const std::string &name : names)
            EXPECT_EQ(FindNameByHash(subset.list, subset.index, HashName(name)), name) << label;
        EXPECT_EQ(subset.list.count(), std::set<std::string>(names.begin(), names.end()).size()) << label;
    }
}

TEST(NameSubsetTest, MissingFileFailsAsTheWholeListDoes)
{
    TempDir dir;
    const std::string path = dir / "Projects/FileNames.list";
    std::string expected;
    try {
        NameList::LoadFromFile(path);
    } catch (const Failure &failure) {
        expected = failure.what();
    }
    ASSERT_FALSE(expected.empty());
    for (const std::vector<std::uint32_t> &wanted : {std::vector<std::uint32_t>{}, std::vector<std::uint32_t>{1, 2}}) {
        try {
            LoadNameSubset(path, wanted);
            ADD_FAILURE() << "no failure wanting " << wanted.size();
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::FileOpen);
            EXPECT_EQ(failure.what(), expected);
        }
    }
}

TEST(NameSubsetTest, ANulEarlyInAListLongerThanTheBufferHidesEveryLineAfterIt)
{
    // The NUL stands in the first read, far from its end; wanted lines follow it in that read and
    // in later ones, where a reader that looked for NULs only near the end would find them.
    using namespace std::string_literals;
    TempDir dir;
    const std::string path = dir / "names.list";
    WriteFile(path, "first\nsecond\0hidden/in/the/first/read\n"s + Filler(3 * kReadSize) +
                        "hidden/in/a/later/read\n" + Filler(kReadSize));
    const std::vector<std::uint32_t> wanted = {HashName("first"), HashName("second"),
                                               HashName("hidden/in/the/first/read"),
                                               HashName("hidden/in/a/later/read")};
    ExpectSubsetAgreesWithTheWholeList(path, wanted, "NUL early");
    const NameSubset subset = LoadNameSubset(path, wanted);
    EXPECT_EQ(Lines(subset.list), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(subset.nulLine, 2u);
}

TEST(NameListTest, ReadsAFileThatTellsItsSizeIntoABlockOfThatSize)
{
    // The reads ask for the file's bytes and one more, which comes back empty: the block they
    // fill is the list's own size, not twice that.
    TempDir dir;
    const std::string path = dir / "names.list";
    for (const std::size_t size : {std::size_t{65536}, 3 * kReadSize + 5}) {
        const std::string text = Filler(size);
        WriteFile(path, text);
        ReadCounter counter;
        const NameList list = NameList::LoadFromFile(path);
        EXPECT_LE(counter.asked, size + 1) << size;
        EXPECT_EQ(Lines(list), Lines(NameList::FromText(text))) << size;
    }
}

// Lets through half of what each read asks for, as a read that fails part way. Installed while
// it lives.
class FailingReads : public platform::IoFaults {
public:
    std::size_t allowRead(std::size_t count) override { return count / 2; }

private:
    testing::InstalledFaults m_installed{*this};
};

TEST(NameListTest, AReadThatFailsIsAFailureOfBothLoadersNotAShorterList)
{
    TempDir dir;
    const std::string path = dir / "names.list";
    WriteFile(path, Filler(2 * kReadSize));
    const std::pair<const char *, std::function<void()>> loaders[] = {
        {"whole", [&] { NameList::LoadFromFile(path); }},
        {"subset", [&] { LoadNameSubset(path, {HashName("absent")}); }},
    };
    for (const auto &[label, load] : loaders) {
        FailingReads faults;
        try {
            load();
            ADD_FAILURE() << label << ": no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::StreamRead) << label;
        }
    }
}

TEST(NameListTest, BothLoadersTellTheLineOnWhichANulEndsTheList)
{
    using namespace std::string_literals;
    constexpr std::size_t R = kReadSize;
    const std::string filler = Filler(R - 5);
    const std::size_t fillerLines = NameList::FromText(filler).count();
    const std::pair<std::string, std::optional<std::size_t>> cases[] = {
        {"a\nb\r\n", std::nullopt},
        {"\0a\nb"s, 1},
        {"a\nb\0c\nd"s, 2},
        {"a\n\0b"s, 2},
        {"a\r\n\0b"s, 2},
        {"a\r\0"s, 2},
        {"a\n\r\0"s, 3},
        {"a\n\nb\0"s, 3},
        // Around the edge of the subset's read buffer: at its first byte, after a CR held back
        // for an LF that might follow, and inside a line that crosses it.
        {Filler(R) + "\0after"s, NameList::FromText(Filler(R)).count() + 1},
        {filler + "edge\r\0after"s, fillerLines + 2},
        {filler + "edge\n\0after"s, fillerLines + 2},
        {filler + "across\0after"s, fillerLines + 1},
    };
    TempDir dir;
    const std::string path = dir / "names.list";
    for (const auto &[text, line] : cases) {
        const std::string label = text.size() < 16 ? text : "long " + text.substr(text.size() - 12);
        WriteFile(path, text);
        EXPECT_EQ(NameList::LoadFromFile(path).nulLine(), line) << label;
        // Wanting a hash that no line has makes the subset read to the end.
        EXPECT_EQ(LoadNameSubset(path, HashesOfEveryLineAndOneMore(path)).nulLine, line) << label;
    }
}

#if !defined(_WIN32)
// A pipe whose far end a thread of its own fills with `text` and then closes: what a names list
// given as "<(cat a.list b.list)" is. The near end is open at path().
class PipeWriter {
public:
    explicit PipeWriter(std::string text)
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        m_readEnd = ends[0];
        m_thread = std::thread([writeEnd = ends[1], text = std::move(text)] {
            // A reader that stops early closes its end: the write then fails with EPIPE, and the
            // signal that comes with it stays with this thread.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (std::size_t done = 0; done < text.size();) {
                const ssize_t n = ::write(writeEnd, text.data() + done, text.size() - done);
                if (n <= 0)
                    break;
                done += static_cast<std::size_t>(n);
            }
            ::close(writeEnd);
        });
    }
    ~PipeWriter()
    {
        // With no reader left, the thread's writes fail and it ends.
        ::close(m_readEnd);
        m_thread.join();
    }
    std::string path() const { return "/dev/fd/" + std::to_string(m_readEnd); }

private:
    int m_readEnd = -1;
    std::thread m_thread;
};

// A pipe that the test writes to as it pleases; the far end stays open until close().
class HeldPipe {
public:
    HeldPipe()
    {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
    }
    ~HeldPipe()
    {
        close();
        ::close(m_readEnd);
    }
    HeldPipe(const HeldPipe &) = delete;
    HeldPipe &operator=(const HeldPipe &) = delete;

    std::string path() const { return "/dev/fd/" + std::to_string(m_readEnd); }
    void write(const std::string &text) const
    {
        // Small enough for the pipe to take at once, whoever reads.
        ASSERT_EQ(::write(m_writeEnd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void close()
    {
        if (m_writeEnd >= 0)
            ::close(m_writeEnd);
        m_writeEnd = -1;
    }

private:
    int m_readEnd = -1;
    int m_writeEnd = -1;
};

// Far longer than any of these reads takes; a reader still waiting then waits for the end of the
// pipe, which the test then gives it, so that it fails instead of hanging.
constexpr auto kPatience = std::chrono::seconds(30);

TEST(LineReaderTest, ANulEndsAListFromAPipeAsItComesNotAtThePipesEnd)
{
    // /dev/zero and the like never end: only their first NUL does.
    using namespace std::string_literals;
    const std::pair<const char *, std::function<std::vector<std::string>(const std::string &)>> loaders[] = {
        {"whole", [](const std::string &path) { return Lines(NameList::LoadFromFile(path)); }},
        {"subset",
         [](const std::string &path) {
             return Lines(LoadNameSubset(path, {HashName("a"), HashName("b"), HashName("c")}).list);
         }},
        {"lines",
         [](const std::string &path) {
             platform::File file = platform::File::OpenForReading(path);
             std::vector<std::string> lines;
             ReadLines(
                 file, [&](const char *line) { return lines.emplace_back(line), true; }, {}, kLongestListLine);
             return lines;
         }},
    };
    for (const auto &[label, load] : loaders) {
        HeldPipe pipe;
        pipe.write("a\nb\0c\n"s);
        std::future<std::vector<std::string>> lines = std::async(std::launch::async, load, pipe.path());
        const bool inTime = lines.wait_for(kPatience) == std::future_status::ready;
        pipe.close();
        EXPECT_TRUE(inTime) << label;
        EXPECT_EQ(lines.get(), (std::vector<std::string>{"a", "b"})) << label;
    }
}

TEST(LineReaderTest, LinesOfAPipeAreHandedOverAsTheyCome)
{
    HeldPipe pipe;
    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> lines;
    platform::File file = platform::File::OpenForReading(pipe.path());
    std::thread reader([&] {
        ReadLines(
            file,
            [&](const char *line) {
                std::lock_guard<std::mutex> lock(mutex);
                lines.emplace_back(line);
                seen.notify_all();
                return true;
            },
            {}, kLongestListLine);
    });
    // Each line, a CR LF cut by a write among them, is seen before the next is written.
    const std::pair<std::string, std::vector<std::string>> steps[] = {
        {"first\n", {"first"}},
        {"second\r", {"first"}},
        {"\nthird\rfour", {"first", "second", "third"}},
        {"th\n", {"first", "second", "third", "fourth"}},
    };
    for (const auto &[text, expected] : steps) {
        pipe.write(text);
        std::unique_lock<std::mutex> lock(mutex);
        const std::size_t count = expected.size();
        EXPECT_TRUE(seen.wait_for(lock, kPatience, [&] { return lines.size() >= count; })) << text;
        EXPECT_EQ(lines, expected) << text;
    }
    pipe.close();
    reader.join();
}

TEST(LineReaderTest, LinesLongerThanTheBoundAreCountedNotHandedOver)
{
    using namespace std::string_literals;
    constexpr std::size_t L = kLongestListLine;
    const std::string huge(3 * kReadSize, 'h');  // longer than the reader's buffer
    struct Case {
        const char *label;
        std::string text;
        std::size_t bound;
        std::vector<std::string> lines;
        std::size_t longLines;
        std::size_t firstLongLine;
        std::optional<std::size_t> nulLine;
    };
    const Case cases[] = {
        {"short ones among others", "abc\nabcde\nab\r\nabcdefgh\r\nx", 4, {"abc", "ab", "x"}, 2, 2, {}},
        {"exactly the bound", std::string(L, 'a') + "\r\nb", L, {std::string(L, 'a'), "b"}, 0, 0, {}},
        {"one byte beyond it", "a\n" + std::string(L + 1, 'a') + "\nb", L, {"a", "b"}, 1, 2, {}},
        {"beyond it, last", "a\n" + std::string(L + 1, 'a'), L, {"a"}, 1, 2, {}},
        {"longer than the buffer, ended by CR LF", huge + "\r\nnext", 16, {"next"}, 1, 1, {}},
        {"ended by LF CR", huge + "\n\rnext", 16, {"", "next"}, 1, 1, {}},
        {"its CR last in the full buffer", std::string(kReadSize - 1, 'c') + "\r\nnext", 16, {"next"}, 1, 1, {}},
        {"its CR last, no LF after", std::string(kReadSize - 1, 'c') + "\rnext", 16, {"next"}, 1, 1, {}},
        {"cut short by a NUL", "a\n" + huge + "\0b\n"s, 16, {"a"}, 1, 2, 2},
        {"a NUL after its end", huge + "\r\0b"s, 16, {}, 1, 1, 2},
    };
    TempDir dir;
    const std::string path = dir / "list";
    for (const Case &c : cases) {
        for (const bool piped : {false, true}) {
            const std::string label = std::string(c.label) + (piped ? " (pipe)" : " (file)");
            std::optional<PipeWriter> pipe;
            if (piped)
                pipe.emplace(c.text);
            else
                WriteFile(path, c.text);
            platform::File file = platform::File::OpenForReading(piped ? pipe->path() : path);
            std::vector<std::string> lines;
            const LinesRead read = ReadLines(
                file, [&](const char *line) { return lines.emplace_back(line), true; }, {}, c.bound);
            EXPECT_EQ(lines, c.lines) << label;
            EXPECT_EQ(read.longLines, c.longLines) << label;
            EXPECT_EQ(read.firstLongLine.value_or(0), c.firstLongLine) << label;
            EXPECT_EQ(read.nulLine, c.nulLine) << label;
            if (piped)
                continue;
            // A list loaded whole leaves out the same lines.
            platform::File again = platform::File::OpenForReading(path);
            const NameList whole = NameList::Load(again, c.bound);
            EXPECT_EQ(Lines(whole), c.lines) << label;
            EXPECT_EQ(whole.longLines(), c.longLines) << label;
            EXPECT_EQ(whole.firstLongLine(), c.firstLongLine) << label;
            EXPECT_EQ(whole.nulLine(), c.nulLine) << label;
        }
    }
}

TEST(NameListTest, BothLoadersReadAPipeToItsEnd)
{
    // More than a read of either loader, with the names looked for at the very end.
    const std::string text = Filler(3 * kReadSize) + "last/but/one\r\nlast";
    const NameList expected = NameList::FromText(text);
    {
        PipeWriter pipe(text);
        EXPECT_EQ(Lines(NameList::LoadFromFile(pipe.path())), Lines(expected));
    }
    {
        PipeWriter pipe(text);
        const std::vector<std::uint32_t> wanted = {HashName("last/but/one"), HashName("last"), HashName("absent")};
        const NameSubset subset = LoadNameSubset(pipe.path(), wanted);
        EXPECT_EQ(Lines(subset.list), (std::vector<std::string>{"last/but/one", "last"}));
    }
}
#endif

}  // namespace
}  // namespace brimvale
