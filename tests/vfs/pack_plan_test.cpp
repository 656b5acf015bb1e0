// The plan of a pack run, from the old archive's table, the tree's listing and the names list,
// checked as a table of cases without a file on the disk: which entry takes which bytes, in which
// order, what is told on the way, and every refusal with its whole text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "failure.h"
#include "hash_text.h"
#include "name_hash.h"
#include "name_list.h"
#include "pack_plan.h"
#include "paths.h"
#include "platform.h"
#include "unknown_name.h"
#include "vfs_failure.h"
#include "vfs_format.h"

namespace brimvale {
namespace {

// What a plan told, in order.
struct Told : PackEvents {
    void notInNames(const std::string &path) override { said.push_back("unnamed " + path); }
    void missing(const std::string &name, bool kept) override
    {
        said.push_back("missing " + name + (kept ? " kept" : ""));
    }
    std::vector<std::string> said;
};

// An entry of the plan: its hash, the path it is told by, its size, and whether its bytes come
// from a file of the tree (or else from the old archive).
struct Planned {
    std::uint32_t hash;
    std::string path;
    std::uint64_t size;
    bool fromFile;
    bool operator==(const Planned &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Planned &entry)
{
    return out << HashText(entry.hash) << " " << entry.path << " " << entry.size << (entry.fromFile ? " file" : " old");
}

struct TreeEntry {
    std::string path;  // parts joined by '/'
    std::uint64_t size;
};

struct PlanCase {
    const char *what;
    std::vector<VfsEntry> old;  // hash, size, offset
    std::vector<TreeEntry> files;
    std::string names;
    std::vector<Planned> planned;
    std::vector<std::string> said;
    std::string refused = {};  // the refusal's text, when the plan is refused
    bool keepMissing = false;
    char separator = '/';
};

std::vector<TreeFile> Listing(const std::vector<TreeEntry> &entries)
{
    std::vector<TreeFile> files;
    for (const TreeEntry &entry : entries) {
        TreeFile file;
        std::string native = entry.path;
        for (char &c : native)
            c = c == '/' ? platform::kSeparator : c;
        file.parts = PathComponents(native);
        file.size = entry.size;
        files.push_back(file);
    }
    return files;
}

// Texts put together a piece at a time: GCC 12 for MinGW warns falsely of a long chain of `+`.
std::string Joined(std::initializer_list<std::string> pieces)
{
    std::string text;
    for (const std::string &piece : pieces)
        text.append(piece);
    return text;
}

constexpr std::uint64_t kHalfOf32 = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} / 2 + 1;

std::vector<PlanCase> PlanCases()
{
    const std::uint32_t named = HashName("later/named.txt");
    const std::uint32_t file = HashName("sub/file.txt");
    const std::uint32_t a = HashName("a.txt");
    return {
        {"without an old archive: path order, a listed file by its line, others by their path",
         {},
         {{"a", 0}, {"a.d/y", 2}, {"b/x.txt", 1}},
         "b/x.txt\n",
         {{HashName("a"), "a", 0, true},
          {HashName("a.d/y"), "a.d/y", 2, true},
          {HashName("b/x.txt"), "b/x.txt", 1, true}},
         {"unnamed a", "unnamed a.d/y"}},
        {"the old entries first, in their order, each from its file; then the new files",
         {{HashName("z.txt"), 1, 100}, {a, 2, 200}},
         {{"a.txt", 5}, {"new.txt", 3}, {"z.txt", 4}},
         "z.txt\na.txt\nnew.txt\n",
         {{HashName("z.txt"), "z.txt", 4, true}, {a, "a.txt", 5, true}, {HashName("new.txt"), "new.txt", 3, true}},
         {}},
        {"an old entry with no file is left out, and told",
         {{HashName("gone.txt"), 3, 100}},
         {{"kept.txt", 1}},
         "gone.txt\n",
         {{HashName("kept.txt"), "kept.txt", 1, true}},
         {"missing gone.txt", "unnamed kept.txt"}},
        {"with keepMissing, an old entry with no file keeps its old bytes",
         {{HashName("gone.txt"), 3, 100}},
         {{"kept.txt", 1}},
         "gone.txt\nkept.txt\n",
         {{HashName("gone.txt"), "gone.txt", 3, false}, {HashName("kept.txt"), "kept.txt", 1, true}},
         {"missing gone.txt kept"},
         "",
         true},
        {"an old entry that no line names takes its unknown file",
         {{0xABCDEF01u, 1, 100}},
         {{"__Unknown/ABCDEF01", 9}},
         "",
         {{0xABCDEF01u, "__Unknown/ABCDEF01", 9, true}},
         {}},
        {"an old entry named since its extraction still takes its unknown file",
         {{named, 1, 100}},
         {{UnknownName(named), 6}},
         "later/named.txt\n",
         {{named, UnknownName(named), 6, true}},
         {}},
        {"a new unknown file takes its hash in either case; other names there are hashed as paths",
         {},
         {{"__Unknown/0000beef", 7}, {"__Unknown/NOTAHASH", 10}},
         "",
         {{0x0000BEEFu, "__Unknown/0000beef", 7, true},
          {HashName("__Unknown\\NOTAHASH"), "__Unknown/NOTAHASH", 10, true}},
         {"unnamed __Unknown\\NOTAHASH"},
         "",
         false,
         '\\'},
        {"of two old entries extracted to one file, the earlier keeps its old bytes",
         {{HashName("x/../a.txt"), 2, 100}, {a, 3, 200}},
         {{"a.txt", 7}},
         "x/../a.txt\na.txt\n",
         {{HashName("x/../a.txt"), "x/../a.txt", 2, false}, {a, "a.txt", 7, true}},
         {}},
        {"a new file takes the first line extracted to it, however it is written",
         {},
         {{"new/a.txt", 1}},
         "decoy/new/a.txt\nx/../new/a.txt\nnew\\a.txt\nnew/a.txt\n",
         {{HashName("x/../new/a.txt"), "new/a.txt", 1, true}},
         {}},
        {"two new files with one hash",
         {},
         {{UnknownName(file), 1}, {"sub/file.txt", 1}},
         "",
         {},
         {"unnamed sub/file.txt"},
         Joined({"\"", UnknownName(file), "\" and \"sub/file.txt\" would both have the hash ", HashText(file),
                 "; rename one of them"})},
        {"a new file with the hash of an old entry's",
         {{a, 1, 100}},
         {{UnknownName(a), 1}, {"a.txt", 1}},
         "a.txt\n",
         {},
         {},
         Joined({"\"a.txt\" and \"", UnknownName(a), "\" would both have the hash ", HashText(a),
                 "; rename one of them"})},
        {"a tree too large for 32-bit offsets, even with an empty file last",
         {},
         {{"big1", kHalfOf32}, {"big2", kHalfOf32}, {"empty", 0}},
         "big1\nbig2\nempty\n",
         {},
         {},
         Joined({"The files of \"tree\" do not fit in an archive: ",
                 std::to_string(VfsHeader::kSize + 3 * VfsEntry::kSize + 2 * kHalfOf32),
                 " bytes in 3 entries, where offsets and sizes stop at 4294967295 bytes (4 GiB - 1)"})},
    };
}

TEST(PackPlanTest, EachEntryTakesTheBytesExtractionGaveItsName)
{
    for (const PlanCase &test : PlanCases()) {
        SCOPED_TRACE(test.what);
        const std::vector<TreeFile> files = Listing(test.files);
        const NameList names = NameList::FromText(test.names);
        PackOptions options;
        options.keepMissing = test.keepMissing;
        options.separator = test.separator;
        Told told;
        try {
            const PackPlan plan = PlanPack(test.old, files, FeedOf(names), options, "tree", told);
            EXPECT_EQ(test.refused, "") << "not refused";
            std::vector<Planned> planned;
            for (std::size_t i = 0; i < plan.sources.size(); ++i) {
                const PackSource &source = plan.sources[i];
                planned.push_back(
                    {source.hash, PlannedPath(plan, files, i), plan.records[i].Size, source.file.has_value()});
                EXPECT_EQ(plan.records[i].NameHash, source.hash);
                if (!source.file) {
                    EXPECT_EQ(source.old.Offset, test.old[source.oldIndex].Offset);
                }
            }
            EXPECT_EQ(planned, test.planned);
            EXPECT_EQ(plan.records.size(), plan.sources.size());
            EXPECT_EQ(plan.result.entries, test.planned.size());
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), VfsFailureKind::PackRefused);
            EXPECT_EQ(failure.what(), test.refused);
        }
        EXPECT_EQ(told.said, test.said);
    }
}

TEST(PackPlanTest, CountsWhatARunWillHaveWritten)
{
    const std::vector<VfsEntry> old = {{HashName("gone"), 3, 100}, {HashName("a"), 4, 200}, {HashName("b"), 5, 300}};
    const std::vector<TreeFile> files = Listing({{"a", 10}, {"b", 20}, {"c", 30}, {"d", 40}});
    const NameList names = NameList::FromText("gone\na\nb\nc\n");
    PackOptions options;
    Told told;
    PackResult result = PlanPack(old, files, FeedOf(names), options, "tree", told).result;
    EXPECT_EQ(result.entries, 4u);
    EXPECT_EQ(result.bytes, 100u);
    EXPECT_EQ(result.added, 2u);
    EXPECT_EQ(result.missing, 1u);
    options.keepMissing = true;
    result = PlanPack(old, files, FeedOf(names), options, "tree", told).result;
    EXPECT_EQ(result.entries, 5u);
    EXPECT_EQ(result.bytes, 103u);
    EXPECT_EQ(result.missing, 1u);
}

// A list of millions of lines is read only until every old entry and every new file has its line.
TEST(PackPlanTest, ReadsTheNamesListOnlyAsFarAsItNeeds)
{
    struct Case {
        const char *what;
        std::vector<VfsEntry> old;
        std::vector<TreeEntry> files;
        std::size_t linesRead;
    };
    const Case cases[] = {
        {"nothing to name", {}, {{"__Unknown/0000BEEF", 1}}, 0},
        {"an old entry and its file", {{HashName("a.txt"), 1, 100}}, {{"a.txt", 1}}, 1},
        {"a new file", {}, {{"b.txt", 1}}, 2},
        {"a new file further down", {}, {{"c.txt", 1}}, 4},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        const std::vector<std::string> lines = {"a.txt", "b.txt", "x", "c.txt", "y", "z"};
        std::size_t read = 0;
        const LineFeed names = [&](const std::function<bool(const char *)> &onLine) {
            for (const std::string &line : lines) {
                ++read;
                if (!onLine(line.c_str()))
                    return;
            }
        };
        Told told;
        PlanPack(test.old, Listing(test.files), names, PackOptions{}, "tree", told);
        EXPECT_EQ(read, test.linesRead);
    }
}

}  // namespace
}  // namespace brimvale
