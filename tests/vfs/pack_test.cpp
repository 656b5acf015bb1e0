// Packing a tree into an archive: the layout, the round trip through extraction, the names each
// file takes, and the trees and archives that packing refuses, checked before anything is
// written and leaving whatever was at the archive's name as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "failure.h"
#include "hash_index.h"
#include "hash_text.h"
#include "last_part_filter.h"
#include "name_hash.h"
#include "name_list.h"
#include "pack.h"
#include "source_tree.h"
#include "platform.h"
#include "support/installed_faults.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "unpack.h"
#include "vfs_format.h"
#include "vfs_writer.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::FullDisk;
using testing::InstalledFaults;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::uint64_t kMost32 = std::numeric_limits<std::uint32_t>::max();

// The names list of a run, and its index.
struct Names {
    explicit Names(const std::string &text) : list(NameList::FromText(text)), index(BuildHashIndex(list)) {}
    NameList list;
    HashIndex index;
};

// What a packing run told.
struct Told : PackEvents {
    void notInNames(const std::string &path) override { unnamed.push_back(path); }
    void missing(const std::string &name, bool kept) override { missed.push_back(name + (kept ? " kept" : "")); }
    std::vector<std::string> unnamed;
    std::vector<std::string> missed;
};

struct Table {
    std::uint32_t magic = 0;
    std::vector<VfsEntry> records;
};

Table ReadTable(const std::string &path)
{
    std::optional<OpenedArchive> archive = OpenArchive(path);
    if (!archive)
        throw std::runtime_error("not an archive: " + path);
    return {archive->header.Magic, ReadVfsTable(*archive)};
}

// The hashes and sizes of a table, in order: what a pack --like must keep.
std::vector<std::pair<std::uint32_t, std::uint32_t>> HashesAndSizes(const Table &table)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (const VfsEntry &record : table.records)
        out.emplace_back(record.NameHash, record.Size);
    return out;
}

// Every file of a tree, by its path relative to the root, with its bytes.
std::map<std::string, std::string> TreeOf(const fs::path &root)
{
    std::map<std::string, std::string> tree;
    for (const auto &item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file())
            tree[fs::relative(item.path(), root).generic_string()] = ReadFile(item.path());
    }
    return tree;
}

void Extract(const std::string &archive, const std::string &root, const Names &names)
{
    UnpackOptions options;
    options.outputRoot = root;
    UnpackEvents quiet;
    ASSERT_EQ(UnpackArchive(archive, names.list, names.index, options, quiet), UnpackResult::Unpacked);
}

PackResult Pack(const std::string &dir, const std::string &archive, const Names &names, PackOptions options = {},
                PackEvents *events = nullptr)
{
    PackEvents quiet;
    return PackTree(dir, archive, FeedOf(names.list), options, events != nullptr ? *events : quiet);
}

PackOptions Like(const std::string &old)
{
    PackOptions options;
    options.like = old;
    return options;
}

// The names of every file in a folder, the temporary files of a pack included.
std::vector<std::string> FolderNames(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &item : fs::directory_iterator(folder))
        names.push_back(item.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A file system that offers no transient files: the new archive is a file of a name of its own.
struct NoTransientFiles : platform::IoFaults {
    bool allowTransientFiles() override { return false; }
};

// The new archive made either way: as a transient file, and as a file of a name of its own.
template <typename Test>
void BothWays(const Test &test)
{
    for (const bool transient : {true, false}) {
        SCOPED_TRACE(transient ? "a transient file" : "a file of a name of its own");
        NoTransientFiles noTransient;
        std::optional<InstalledFaults> installed;
        if (!transient)
            installed.emplace(noTransient);
        test();
    }
}

// Runs `work` in a child process and gives back how it ended and the text it returned.
std::pair<int, std::string> InChild(const std::function<std::string()> &work)
{
    int report[2];
    if (::pipe(report) != 0)
        throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        std::string text;
        try {
            text = work();
        } catch (const std::exception &failure) {
            text = failure.what();
        }
        const ssize_t written = ::write(report[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(report[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {status, text};
}

TEST(VfsLayoutTest, DataFollowsTheTableInOrderAndEveryValueMustFit)
{
    const std::uint64_t table = VfsHeader::kSize + 2 * VfsEntry::kSize;
    const auto records = LayOutVfs({{1, 5}, {2, 0}});
    ASSERT_TRUE(records);
    EXPECT_EQ((*records)[0].Offset, table);
    EXPECT_EQ((*records)[1].Offset, table + 5);
    EXPECT_EQ((*records)[1].Size, 0u);

    struct Case {
        const char *what;
        std::vector<PlannedEntry> entries;
        bool fits;
    };
    const std::uint64_t oneTable = VfsHeader::kSize + VfsEntry::kSize;
    const std::uint64_t twoTables = VfsHeader::kSize + 2 * VfsEntry::kSize;
    const Case cases[] = {
        {"the largest size", {{1, kMost32}}, true},
        {"a size beyond 32 bits", {{1, kMost32 + 1}}, false},
        {"the last entry starting at the last offset", {{1, kMost32 - twoTables}, {2, 0}}, true},
        {"the last entry starting beyond it, even empty", {{1, kMost32 - twoTables + 1}, {2, 0}}, false},
        {"two large entries", {{1, kMost32 - oneTable}, {2, kMost32}}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LayOutVfs(c.entries).has_value(), c.fits) << c.what;
}

TEST(VfsWriterTest, EncodesEveryFieldLittleEndian)
{
    const std::string bytes = EncodeVfsTable(kVfsMagic, 1, {{0x04030201u, 0x08070605u, 0x0C0B0A09u}});
    EXPECT_EQ(bytes, std::string("\x0D\x35\x11\x0F\x01\x00\x00\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C", 20));
}

class PackTest : public ::testing::Test {
protected:
    std::string path(const std::string &relative) const { return dir / relative; }

    TempDir dir;
};

// Archives as the tests and the sample make them: names from the list, with backslashes, in upper
// case, unknown, empty, shared data, the reversed magic, data before the table's end.
struct RoundTrip {
    const char *what;
    std::string namesText;
    VfsWriter archive;
    bool packedLayout;  // data in table order right behind the table
};

std::vector<RoundTrip> RoundTrips()
{
    const std::string names = "textures/a.dds\nsounds\\wind.wav\nScripts/MAIN.lua\nempty.bin\n";
    std::vector<RoundTrip> trips;
    trips.push_back({"named, unknown and empty entries", names,
                     VfsWriter()
                         .add("textures/a.dds", "texture bytes")
                         .add("sounds\\wind.wav", "wave")
                         .add(0x0F11350Du, "?")
                         .add("Scripts/MAIN.lua", "print()")
                         .add("empty.bin", ""),
                     true});
    trips.push_back({"the reversed magic", names,
                     VfsWriter(kVfsMagicReversed).add("sounds\\wind.wav", "wave").add(0xDEADBEEFu, "x"), true});
    trips.push_back({"no entries", names, VfsWriter(), true});
    // Extraction writes each of these entries' files twice: the later entry's bytes win.
    trips.push_back({"a name repeated, and two names of one path", names + "sounds/wind.wav\n",
                     VfsWriter()
                         .add("empty.bin", "the first, longer")
                         .add("sounds/wind.wav", "slash")
                         .add("empty.bin", "second")
                         .add("sounds\\wind.wav", "backslash"),
                     true});
    VfsWriter scattered;
    scattered.add("textures/a.dds", "0123456789").addRecord(HashName("empty.bin"), 0, 0x7FFFFFFFu);
    scattered.addRecord(0x12345678u, 4, scattered.offsetOf(0) + 3);  // inside another entry's data
    trips.push_back({"data shared and an empty entry pointing anywhere", names, scattered, false});
    return trips;
}

TEST_F(PackTest, PackLikeGivesTheSameTableAndTreeBack)
{
    for (const RoundTrip &trip : RoundTrips()) {
        SCOPED_TRACE(trip.what);
        TempDir work;
        const Names names(trip.namesText);
        const std::string old = work / "old.vfs";
        trip.archive.writeTo(old);
        Extract(old, work / "old", names);
        fs::create_directories(work / "old");  // an archive of no entries extracts to no folder

        Told told;
        const PackResult result = Pack(work / "old", work / "new.vfs", names, Like(old), &told);
        EXPECT_TRUE(told.unnamed.empty());
        EXPECT_TRUE(told.missed.empty());
        EXPECT_EQ(result.added, 0u);

        const Table before = ReadTable(old);
        const Table after = ReadTable(work / "new.vfs");
        EXPECT_EQ(after.magic, before.magic);
        EXPECT_EQ(HashesAndSizes(after), HashesAndSizes(before));
        Extract(work / "new.vfs", work / "new", names);
        fs::create_directories(work / "new");
        EXPECT_EQ(TreeOf(work / "new"), TreeOf(work / "old"));
        if (trip.packedLayout) {
            EXPECT_EQ(ReadFile(work / "new.vfs"), ReadFile(old));
        }
    }
}

TEST_F(PackTest, WithoutLikeTheFirstMagicAndPathOrder)
{
    const Names names("b/x.txt\n");
    fs::create_directories(path("tree/b"));
    fs::create_directories(path("tree/a.d"));
    WriteFile(path("tree/b/x.txt"), "x");
    WriteFile(path("tree/a.d/y"), "yy");
    WriteFile(path("tree/a"), "");
    Told told;
    Pack(path("tree"), path("new.vfs"), names, {}, &told);

    const Table table = ReadTable(path("new.vfs"));
    EXPECT_EQ(table.magic, kVfsMagic);
    // Folder by folder, names in byte order: "a" before "a.d/y" before "b/x.txt".
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {HashName("a"), 0}, {HashName("a.d/y"), 2}, {HashName("b/x.txt"), 1}};
    EXPECT_EQ(HashesAndSizes(table), expected);
    EXPECT_EQ(told.unnamed, (std::vector<std::string>{"a", "a.d/y"}));
}

// Each file takes the hash that gives its own path back on extraction.
TEST_F(PackTest, EachChangeComesBackAsTheTableExpects)
{
    const Names names("Textures\\Sky.DDS\nsounds/wind.wav\ngone.txt\nnew/listed.txt\n");
    VfsWriter writer;
    writer.add("Textures\\Sky.DDS", "sky").add("sounds/wind.wav", "wind").add("gone.txt", "gone").add(0xABCDEF01u, "u");
    writer.writeTo(path("old.vfs"));
    Extract(path("old.vfs"), path("tree"), names);

    WriteFile(path("tree/sounds/wind.wav"), "a longer wind");             // changed
    fs::remove(path("tree/gone.txt"));                                     // removed
    fs::create_directories(path("tree/new"));
    WriteFile(path("tree/new/listed.txt"), "listed");                       // added, in the list
    WriteFile(path("tree/new/unlisted.txt"), "unlisted");                   // added, hashed as it stands
    WriteFile(path("tree/__Unknown/0000BEEF"), "unknown");                  // added, unknown
    WriteFile(path("tree/__Unknown/NOTAHASH"), "not a hash");               // added, hashed as it stands

    PackOptions options = Like(path("old.vfs"));
    options.separator = '\\';
    Told told;
    const PackResult result = Pack(path("tree"), path("new.vfs"), names, options, &told);
    EXPECT_EQ(result.added, 4u);
    EXPECT_EQ(result.missing, 1u);
    EXPECT_EQ(told.missed, std::vector<std::string>{"gone.txt"});
    EXPECT_EQ(told.unnamed, (std::vector<std::string>{"__Unknown\\NOTAHASH", "new\\unlisted.txt"}));

    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
        {HashName("Textures\\Sky.DDS"), 3},  // the list's spelling, upper case and backslash
        {HashName("sounds/wind.wav"), 13},
        {0xABCDEF01u, 1},
        {0x0000BEEFu, 7},
        {HashName("__Unknown\\NOTAHASH"), 10},
        {HashName("new/listed.txt"), 6},
        {HashName("new\\unlisted.txt"), 8},
    };
    EXPECT_EQ(HashesAndSizes(ReadTable(path("new.vfs"))), expected);
    // Once the names told are in the list, extraction gives the tree back.
    Extract(path("new.vfs"), path("again"),
            Names("Textures\\Sky.DDS\nsounds/wind.wav\nnew/listed.txt\n__Unknown\\NOTAHASH\nnew\\unlisted.txt\n"));
    EXPECT_EQ(TreeOf(path("again")), TreeOf(path("tree")));
}

TEST_F(PackTest, ANewFileTakesTheFirstLineExtractedToItHoweverItIsWritten)
{
    // Lines that fold to the file's path, before and after the old entries' own lines, through
    // every shape of last part: the first of them gives the hash.
    const std::string listed[] = {"x/../new/a.txt", "new/./b.txt", "new//c.txt", "new/sub/../d.txt", "new\\e.txt"};
    std::string text = "old.txt\n";
    for (const std::string &line : listed)
        text += "decoy/" + line + "\n" + line + "\n";
    for (const std::string &line : listed)
        text += "new/" + line.substr(line.size() - 5) + "\n";  // later spellings lose
    VfsWriter().add("old.txt", "o").writeTo(path("old.vfs"));
    Extract(path("old.vfs"), path("tree"), Names(text));
    fs::create_directories(path("tree/new"));
    for (const char *file : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
        WriteFile(path("tree/new/") + file, file);
    Told told;
    Pack(path("tree"), path("new.vfs"), Names(text), Like(path("old.vfs")), &told);
    EXPECT_TRUE(told.unnamed.empty());
    std::vector<std::uint32_t> hashes;
    for (const auto &[hash, size] : HashesAndSizes(ReadTable(path("new.vfs"))))
        hashes.push_back(hash);
    EXPECT_EQ(hashes, (std::vector<std::uint32_t>{HashName("old.txt"), HashName(listed[0]), HashName(listed[1]),
                                                  HashName(listed[2]), HashName(listed[3]), HashName(listed[4])}));
}

TEST(LastPartFilterTest, PassesEveryLineThatCouldBeExtractedToAFile)
{
    const LastPartFilter filter({"sky.dds", "Wind.WAV"});
    const std::pair<const char *, bool> lines[] = {
        {"textures/sky.dds", true},   {"Textures\\SKY.DDS", true}, {"sky.dds", true},
        {"a/b/wind.wav", true},       {"sky.dd", false},           {"textures/sky.dds.bak", false},
        {"sky.dds/", true},           {"x/.", true},               {"x/..", true},
        {"", true},                   {"caf\xE9/sky.dds", true},   {"other/thing.txt", false},
    };
    for (const auto &[line, passes] : lines)
        EXPECT_EQ(filter.mayMatch(line), passes) << line;
    // A name beyond ASCII could be matched, where case folds beyond it, by other bytes.
    const LastPartFilter beyond({"caf\xE9.dds"});
    EXPECT_TRUE(beyond.mayMatch("other/thing.txt"));
}

TEST_F(PackTest, KeepMissingKeepsTheOldBytes)
{
    const Names names("a.txt\nb.txt\n");
    VfsWriter().add("a.txt", "aaa").add("b.txt", "bbbb").writeTo(path("old.vfs"));
    Extract(path("old.vfs"), path("tree"), names);
    fs::remove(path("tree/a.txt"));
    PackOptions options = Like(path("old.vfs"));
    options.keepMissing = true;
    Told told;
    Pack(path("tree"), path("new.vfs"), names, options, &told);
    EXPECT_EQ(told.missed, std::vector<std::string>{"a.txt kept"});
    EXPECT_EQ(ReadFile(path("new.vfs")), ReadFile(path("old.vfs")));
}

// An entry the names list now names, extracted earlier as unknown, still finds its file.
TEST_F(PackTest, AnEntryNamedSinceItsExtractionFindsItsUnknownFile)
{
    VfsWriter().add("later/named.txt", "n").writeTo(path("old.vfs"));
    Extract(path("old.vfs"), path("tree"), Names(""));
    Told told;
    Pack(path("tree"), path("new.vfs"), Names("later/named.txt\n"), Like(path("old.vfs")), &told);
    EXPECT_TRUE(told.missed.empty());
    EXPECT_EQ(ReadFile(path("new.vfs")), ReadFile(path("old.vfs")));
}

// The tree changed between its listing and the reading of its files: what is read is what was
// listed, or the run fails, saying so.
TEST_F(PackTest, FilesChangedAfterTheListingAreNotReadThroughLinksOrAtAnotherLength)
{
    fs::create_directories(path("tree/sub"));
    WriteFile(path("tree/sub/file.txt"), "file");
    WriteFile(path("tree/top.txt"), "top");
    WriteFile(path("secret"), "secret");
    int error = 0;
    const std::optional<platform::Folder> root = platform::Folder::Open(path("tree"), error);
    ASSERT_TRUE(root);
    const std::vector<TreeFile> files = ListTreeFiles(*root, path("tree"));
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].parts, (std::vector<std::string>{"sub", "file.txt"}));

    const std::string changed = "changed while the archive was written";
    struct Case {
        const char *what;
        std::function<void()> change;
        std::size_t file;
        std::string told;
    };
    const Case cases[] = {
        // Made before the old one goes, so that it cannot be given the old one's identity.
        {"a file replaced by another of the same length",
         [&] {
             WriteFile(path("other"), "TOP");
             fs::rename(path("other"), path("tree/top.txt"));
         },
         1, "\"" + path("tree/top.txt") + "\" " + changed},
        {"a file grown", [&] { WriteFile(path("tree/top.txt"), "top and more"); }, 1, changed},
        {"a file swapped for a link to one of the same length",
         [&] {
             fs::remove(path("tree/top.txt"));
             WriteFile(path("three"), "abc");
             fs::create_symlink(path("three"), path("tree/top.txt"));
         },
         1, "\"" + path("tree/top.txt") + "\" " + changed + ": it is a symbolic link now"},
        {"a folder swapped for a link",
         [&] {
             fs::rename(path("tree/sub"), path("moved"));
             fs::create_directories(path("elsewhere"));
             WriteFile(path("elsewhere/file.txt"), "else");
             fs::create_directory_symlink(path("elsewhere"), path("tree/sub"));
         },
         0, "\"" + path("tree/sub") + "\" " + changed + ": it is a symbolic link now"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        TreeReader reader(*root, path("tree"));
        try {
            reader.open(files[c.file]);
            ADD_FAILURE() << "read all the same";
        } catch (const Failure &failure) {
            EXPECT_NE(std::string(failure.what()).find(c.told), std::string::npos) << failure.what();
        }
    }
}

// Reads of one size fail, and writes of another: the failures of two given entries, whichever
// thread copies them.
class FailingSizes : public platform::IoFaults {
public:
    FailingSizes(std::size_t read, std::size_t write) : m_read(read), m_write(write) {}
    std::size_t allowRead(std::size_t count) override { return count == m_read ? 0 : count; }
    std::size_t allowWrite(std::size_t count) override { return count == m_write ? 0 : count; }

private:
    std::size_t m_read;
    std::size_t m_write;
};

// The entries' data is copied on several threads: the archive is the same, byte for byte,
// whatever their number, and of two entries that fail, the one told is the first in table order,
// as one thread tells it, with nothing left of the new archive.
TEST_F(PackTest, ThreadsChangeNeitherTheArchiveNorTheFailureTold)
{
    std::string namesText;
    VfsWriter old;
    for (std::size_t i = 0; i < 300; ++i) {
        const std::string name = "m" + std::to_string(i % 12) + "/f" + std::to_string(i) + ".bin";
        namesText += name + "\n";
        if (i % 10 == 0)
            old.add(name, "old bytes");  // its place in the table is the old archive's
        fs::create_directories(path("tree/m" + std::to_string(i % 12)));
        WriteFile(path("tree/" + name), std::string(100 + i * 37 % 3000 + (i % 50 == 7 ? 300000 : 0),
                                                    static_cast<char>('a' + i % 26)));
    }
    for (std::uint32_t i = 0; i < 20; ++i)
        old.add(0xABC00000u + i, std::string(50 + i, 'k'));  // no file: kept from the old archive
    old.writeTo(path("old.vfs"));
    const Names names(namesText);
    PackOptions options = Like(path("old.vfs"));
    options.keepMissing = true;
    std::optional<std::string> first;
    for (const std::size_t threads : {std::size_t{1}, std::size_t{2}, std::size_t{4}}) {
        options.threads = threads;
        const std::string packed = path("packed" + std::to_string(threads) + ".vfs");
        const PackResult result = Pack(path("tree"), packed, names, options);
        EXPECT_EQ(result.entries, 320u) << threads;
        if (!first)
            first = ReadFile(packed);
        else
            EXPECT_TRUE(ReadFile(packed) == *first) << threads << " threads: another archive";
    }

    // A file that is no longer the one listed cannot be opened: told only when no entry before
    // it fails, though it is opened ahead of their copies.
    struct GrowsAFile : PackEvents {
        std::string path;
        void notInNames(const std::string &) override
        {
            if (!path.empty())
                WriteFile(path, "grown since it was listed");
            path.clear();
        }
    };
    fs::create_directories(path("tree/a"));
    fs::create_directories(path("tree/b"));
    // Long to copy, so that the entry after it waits in line when the file after that is opened.
    WriteFile(path("tree/a/0-long.bin"), std::string(std::size_t{20} << 20, 'l'));
    WriteFile(path("tree/a/early.bin"), std::string((std::size_t{3} << 20) + 77777, 'r'));
    WriteFile(path("tree/b/changed.bin"), "listed");
    FailingSizes failingRead(77777, 0);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        PackOptions plain;
        plain.threads = threads;
        GrowsAFile grows;
        grows.path = path("tree/b/changed.bin");
        const InstalledFaults installed(failingRead);
        try {
            Pack(path("tree"), path("failed.vfs"), names, plain, &grows);
            ADD_FAILURE() << threads << " threads: no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::StreamRead) << threads << " threads: " << failure.what();
        }
        WriteFile(path("tree/b/changed.bin"), "listed");
        EXPECT_FALSE(fs::exists(path("failed.vfs"))) << threads;
    }
    fs::remove(path("tree/b/changed.bin"));

    // The first in path order reads slowly and fails at its end; the second fails at once.
    WriteFile(path("tree/a/late.bin"), std::string(88888, 'w'));
    FailingSizes failing(77777, 88888);
    for (const std::size_t threads : {std::size_t{1}, std::size_t{4}}) {
        PackOptions plain;
        plain.threads = threads;
        const InstalledFaults installed(failing);
        try {
            Pack(path("tree"), path("failed.vfs"), names, plain);
            ADD_FAILURE() << threads << " threads: no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), FailureKind::StreamRead) << threads << " threads: " << failure.what();
        }
        EXPECT_FALSE(fs::exists(path("failed.vfs"))) << threads;
        for (const std::string &name : FolderNames(dir.path()))
            EXPECT_EQ(name.find(".failed.vfs"), std::string::npos) << name << " left behind";
    }
}

// Refusals: each before anything is written, the archive's folder left as it was.
class PackRefusalTest : public PackTest {
protected:
    void SetUp() override
    {
        fs::create_directories(path("tree/sub"));
        fs::create_directories(path("out"));
        WriteFile(path("tree/sub/file.txt"), "file");
        WriteFile(path("out/old.vfs"), "the old archive, untouched");
    }

    static PackOptions Forced()
    {
        PackOptions options;
        options.force = true;
        return options;
    }

    // Packs with `options` into out/old.vfs, expecting a refusal whose text holds `words`.
    void expectRefused(const std::string &words, PackOptions options = Forced(), const std::string &dirName = "tree",
                       const std::string &archive = "out/old.vfs")
    {
        try {
            Pack(path(dirName), path(archive), Names(""), options);
            ADD_FAILURE() << "not refused: " << words;
        } catch (const Failure &failure) {
            EXPECT_NE(std::string(failure.what()).find(words), std::string::npos) << failure.what();
        }
        EXPECT_EQ(ReadFile(path("out/old.vfs")), "the old archive, untouched");
        EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
    }
};

TEST_F(PackRefusalTest, AnExistingArchiveWithoutForce)
{
    expectRefused("--force replaces it", {});
    PackOptions force;
    force.force = true;
    Pack(path("tree"), path("out/old.vfs"), Names(""), force);
    EXPECT_EQ(ReadTable(path("out/old.vfs")).records.size(), 1u);
    EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
}

TEST_F(PackRefusalTest, ForceReplacesTheNameAndLeavesOtherLinksToTheOldFile)
{
    fs::create_hard_link(path("out/old.vfs"), path("elsewhere.vfs"));
    PackOptions force;
    force.force = true;
    Pack(path("tree"), path("out/old.vfs"), Names(""), force);
    EXPECT_EQ(ReadFile(path("elsewhere.vfs")), "the old archive, untouched");
}

TEST_F(PackRefusalTest, TheOldArchiveItselfEvenWithForce)
{
    VfsWriter().add("sub/file.txt", "file").writeTo(path("out/old.vfs"));
    const std::string before = ReadFile(path("out/old.vfs"));
    fs::create_hard_link(path("out/old.vfs"), path("link.vfs"));
    PackOptions options = Like(path("link.vfs"));
    options.force = true;
    EXPECT_THROW(Pack(path("tree"), path("out/old.vfs"), Names(""), options), Failure);
    EXPECT_EQ(ReadFile(path("out/old.vfs")), before);
    EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
}

TEST_F(PackRefusalTest, AnArchiveInsideTheTreeHoweverItIsNamed)
{
    fs::create_directory_symlink(path("tree/sub"), path("into-tree"));
    for (const std::string archive : {"tree/new.vfs", "tree/sub/new.vfs", "into-tree/new.vfs", "tree/sub/../new.vfs"}) {
        SCOPED_TRACE(archive);
        expectRefused("inside", Forced(), "tree", archive);
        EXPECT_FALSE(fs::exists(path("tree/new.vfs")));
        EXPECT_FALSE(fs::exists(path("tree/sub/new.vfs")));
    }
}

TEST_F(PackRefusalTest, LinksAndSpecialFilesInTheTree)
{
    WriteFile(path("secret"), "outside the tree");
    fs::create_symlink(path("secret"), path("tree/sub/out"));
    expectRefused("symbolic link");
    fs::remove(path("tree/sub/out"));

    fs::create_directory_symlink(path("out"), path("tree/sub/folder"));
    expectRefused("symbolic link");
    fs::remove(path("tree/sub/folder"));

    fs::create_symlink("file.txt", path("tree/sub/inside"));  // even one that stays inside
    expectRefused("symbolic link");
    fs::remove(path("tree/sub/inside"));

    ASSERT_EQ(::mkfifo(path("tree/sub/pipe").c_str(), 0600), 0);  // would block an open for ever
    expectRefused("not a regular file");
}

// Nested without end, made one level at a time through open folders (the path outgrows what the
// system takes long before): refused, neither out of handles nor out of stack.
TEST_F(PackRefusalTest, ATreeNestedBeyondAnyGamesDepth)
{
    int error = 0;
    std::optional<platform::Folder> folder = platform::Folder::Open(path("tree/sub"), error);
    ASSERT_TRUE(folder);
    for (int level = 0; level < 3000; ++level) {
        ASSERT_TRUE(folder->makeFolder("d", error)) << level;
        folder = folder->openFolder("d", error);
        ASSERT_TRUE(folder) << level;
    }
    expectRefused("folders deep");
}

TEST_F(PackRefusalTest, TwoFilesWithOneHashNamingBoth)
{
    fs::create_directories(path("tree/__Unknown"));
    WriteFile(path("tree/__Unknown/" + HashText(HashName("sub/file.txt"))), "the same hash");
    expectRefused("sub/file.txt");
    expectRefused("__Unknown/" + HashText(HashName("sub/file.txt")));
}

// Names that extraction would turn into other paths, where another file of the tree may be, and
// names that no names list can hold.
TEST_F(PackRefusalTest, NamesThatExtractionWouldNotGiveBack)
{
    struct Case {
        std::vector<std::string> files;  // the first is refused; all go again afterwards
        std::string told;
    };
    const Case cases[] = {
        {{"sub/x\\y.txt", "sub/x/y.txt"},
         "\"" + path("tree/sub/x\\y.txt") + "\" would be extracted to \"" + path("tree/sub/x/y.txt") + "\""},
        {{"a\\b/file.txt"},
         "\"" + path("tree/a\\b/file.txt") + "\" would be extracted to \"" + path("tree/a/b/file.txt") + "\""},
        {{"sub/line\rbreak.txt"}, "\"" + path("tree/sub/line\rbreak.txt") + "\" holds a line break"},
        {{"sub/line\nbreak.txt"}, "\"" + path("tree/sub/line\nbreak.txt") + "\" holds a line break"},
        {{"line\nbreak/file.txt"}, "\"" + path("tree/line\nbreak/file.txt") + "\" holds a line break"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.told);
        for (const std::string &file : c.files) {
            fs::create_directories(fs::path(path("tree/" + file)).parent_path());
            WriteFile(path("tree/" + file), "bytes");
        }
        expectRefused(c.told);
        for (const std::string &file : c.files)
            fs::remove_all(path("tree/" + file.substr(0, file.find('/'))));
        fs::create_directories(path("tree/sub"));
        WriteFile(path("tree/sub/file.txt"), "file");
    }
    Pack(path("tree"), path("new.vfs"), Names(""));  // the tree as it was packs
}

// Inside is decided by the folders' identities: the tree mounted elsewhere is the tree. A bind
// mount needs a mount namespace of one's own, which a sandbox may not grant.
TEST_F(PackRefusalTest, AnArchiveInsideTheTreeThroughABindMount)
{
    fs::create_directories(path("mounted"));
    WriteFile(path("tree/old.vfs"), "an archive packed earlier");
    const auto [status, text] = InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "skip: no mount namespace of this test's own: " + std::string(std::strerror(errno));
        // Private first, so that the mount stays in this child's namespace.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(path("tree").c_str(), path("mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "skip: mount --bind is not permitted here: " + std::string(std::strerror(errno));
        std::string told;
        for (const char *archive : {"mounted/old.vfs", "mounted/sub/new.vfs"}) {
            try {
                Pack(path("tree"), path(archive), Names(""), Forced());
                told += std::string(archive) + " packed\n";
            } catch (const Failure &failure) {
                told += std::string(failure.what()) + "\n";
            }
        }
        return told;
    });
    if (text.rfind("skip: ", 0) == 0)
        GTEST_SKIP() << text.substr(6);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(text, "The archive \"" + path("mounted/old.vfs") + "\" would lie inside \"" + path("tree") +
                        "\", the folder it is packed from\n"
                        "The archive \"" + path("mounted/sub/new.vfs") + "\" would lie inside \"" + path("tree") +
                        "\", the folder it is packed from\n");
    EXPECT_EQ(ReadFile(path("tree/old.vfs")), "an archive packed earlier");
    EXPECT_EQ(FolderNames(path("tree/sub")), std::vector<std::string>{"file.txt"});
}

// A replaced archive keeps its permissions: the mode, and the owner and group where the program
// may give them (root may; others keep their own).
TEST_F(PackRefusalTest, ForceKeepsTheModeAndTheOwner)
{
    const bool root = ::geteuid() == 0;
    BothWays([&] {
        for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0604 | S_ISUID | S_ISGID}}) {
            SCOPED_TRACE(mode);
            WriteFile(path("out/old.vfs"), "the old archive");
            if (root) {
                ASSERT_EQ(::chown(path("out/old.vfs").c_str(), 12345, 23456), 0);
            }
            ASSERT_EQ(::chmod(path("out/old.vfs").c_str(), mode), 0);
            Pack(path("tree"), path("out/old.vfs"), Names(""), Forced());
            struct stat st;
            ASSERT_EQ(::stat(path("out/old.vfs").c_str(), &st), 0);
            EXPECT_EQ(ReadTable(path("out/old.vfs")).records.size(), 1u);
            // Never the set-ID bits: an archive is no program.
            EXPECT_EQ(st.st_mode & 07777, mode & 0777);
            if (root) {
                EXPECT_EQ(st.st_uid, 12345u);
                EXPECT_EQ(st.st_gid, 23456u);
            }
            EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
        }
    });
    if (!root)
        GTEST_SKIP() << "the mode is kept; whether the owner is, only root can show";
}

// Without --force, a name taken while the archive was written is left to whoever took it.
TEST_F(PackRefusalTest, AnArchiveThatAppearedMeanwhileIsLeftAlone)
{
    struct TakesTheName : PackEvents {
        std::string path;
        void entryWritten(std::size_t, std::size_t, std::uint64_t) override
        {
            if (!fs::exists(path))
                WriteFile(path, "someone else's");
        }
    };
    BothWays([&] {
        fs::remove(path("out/new.vfs"));
        TakesTheName takes;
        takes.path = path("out/new.vfs");
        try {
            Pack(path("tree"), path("out/new.vfs"), Names(""), {}, &takes);
            ADD_FAILURE() << "packed over it";
        } catch (const Failure &failure) {
            EXPECT_NE(std::string(failure.what()).find("appeared while it was packed"), std::string::npos)
                << failure.what();
        }
        EXPECT_EQ(ReadFile(path("out/new.vfs")), "someone else's");
        EXPECT_EQ(FolderNames(path("out")), (std::vector<std::string>{"new.vfs", "old.vfs"}));
    });
}

// Killed while the archive is written (no handler runs for SIGKILL), pack leaves nothing of it
// where the file system offers transient files.
TEST_F(PackRefusalTest, KilledWhileWritingLeavesNothingBehind)
{
    int error = 0;
    const std::optional<platform::Folder> out = platform::Folder::Open(path("out"), error);
    ASSERT_TRUE(out);
    if (!out->createTransientFile("probe", error))
        GTEST_SKIP() << "no transient files here: " << platform::ErrorText(error);
    struct Killed : platform::IoFaults {
        std::size_t allowWrite(std::size_t count) override
        {
            ::raise(SIGKILL);
            return count;
        }
    };
    for (const bool force : {false, true}) {
        SCOPED_TRACE(force ? "replacing" : "a new archive");
        const auto [status, text] = InChild([&] {
            Killed killed;
            const InstalledFaults installed(killed);
            PackOptions options;
            options.force = force;
            Pack(path("tree"), path(force ? "out/old.vfs" : "out/new.vfs"), Names(""), options);
            return std::string("not killed");
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << text;
        EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
        EXPECT_EQ(ReadFile(path("out/old.vfs")), "the old archive, untouched");
    }
}

TEST_F(PackRefusalTest, ATreeTooLargeForThirtyTwoBitsWithoutWritingIt)
{
    // Sparse: gigabytes that take no room and are never read, since the refusal comes first.
    for (const char *name : {"tree/big1", "tree/big2"}) {
        const int fd = ::open(path(name).c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kMost32 / 2 + 1)), 0);
        ::close(fd);
    }
    expectRefused("do not fit");
}

TEST_F(PackRefusalTest, AnOldArchiveThatIsNone)
{
    PackOptions options = Like(path("tree/sub/file.txt"));
    options.force = true;
    expectRefused(kInvalidArchiveText, options);
}

TEST_F(PackRefusalTest, AWriteFailingHalfwayLeavesTheOldArchive)
{
    WriteFile(path("tree/sub/large.bin"), std::string(200000, 'x'));
    PackOptions force;
    force.force = true;
    FullDisk full(100000);  // a disk that fills up halfway through the data
    const InstalledFaults installed(full);
    try {
        Pack(path("tree"), path("out/old.vfs"), Names(""), force);
        ADD_FAILURE() << "a full disk went unnoticed";
    } catch (const Failure &failure) {
        EXPECT_EQ(failure.kind(), FailureKind::StreamWrite);
    }
    EXPECT_EQ(ReadFile(path("out/old.vfs")), "the old archive, untouched");
    EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
}

TEST_F(PackRefusalTest, AStopLeavesTheOldArchive)
{
    PackOptions options;
    options.force = true;
    options.stopRequested = [] { return true; };
    EXPECT_THROW(Pack(path("tree"), path("out/old.vfs"), Names(""), options), RunStopped);
    EXPECT_EQ(ReadFile(path("out/old.vfs")), "the old archive, untouched");
    EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{"old.vfs"});
}

// Archive names up to the longest the file system takes, the new file's own name kept within it
// too, cut short between characters.
TEST_F(PackTest, ArchiveNamesUpToTheLongestTheSystemTakes)
{
    fs::create_directories(path("tree"));
    WriteFile(path("tree/a.txt"), "a");
    // The names in the archive's folder while the archive is written.
    struct Watch : platform::IoFaults {
        std::string folder;
        bool transient = true;
        std::vector<std::string> seen;
        std::size_t allowWrite(std::size_t count) override
        {
            if (seen.empty())
                seen = FolderNames(folder);
            return count;
        }
        bool allowTransientFiles() override { return transient; }
    };
    std::string accented;  // 125 two-byte characters
    for (int i = 0; i < 125; ++i)
        accented += "\xC3\xA9";
    const std::string names[] = {std::string(237, 'n') + ".vfs", std::string(251, 'n') + ".vfs", accented + ".vfs"};
    for (const bool transient : {true, false}) {
        for (const bool force : {false, true}) {
            for (const std::string &name : names) {
                SCOPED_TRACE(std::to_string(name.size()) + (transient ? " bytes, transient" : " bytes, named") +
                             (force ? ", replacing" : ""));
                fs::remove_all(path("out"));
                fs::create_directories(path("out"));
                if (force)
                    WriteFile(path("out/" + name), "old");
                Watch watch;
                watch.folder = path("out");
                watch.transient = transient;
                const InstalledFaults installed(watch);
                PackOptions options;
                options.force = force;
                Pack(path("tree"), path("out/" + name), Names(""), options);
                EXPECT_EQ(FolderNames(path("out")), std::vector<std::string>{name});
                for (const std::string &seen : watch.seen) {
                    EXPECT_LE(seen.size(), 255u);
                    const std::string kept = seen.substr(0, seen.find(".pack-"));
                    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\xC3'), std::count(kept.begin(), kept.end(), '\xA9'))
                        << "a character cut in " << seen;
                }
            }
        }
    }
}

// A failure names the file, the entry and its number where there is one, and the system's reason,
// after the text the window would show.
TEST_F(PackTest, FailuresNameTheFileTheEntryAndTheReason)
{
    fs::create_directories(path("tree"));
    fs::create_directories(path("empty"));
    VfsWriter cut;
    cut.add("x", "x").entryCount(3);
    cut.writeTo(path("cut.vfs"));
    VfsWriter pastEnd;
    pastEnd.add("kept.txt", "k").addRecord(0xABCD0001u, 40, 65280);
    pastEnd.writeTo(path("past.vfs"));

    // The tree's file loses its end once it is opened.
    struct Shrinks : platform::IoFaults {
        std::string path;
        std::size_t allowRead(std::size_t count) override
        {
            if (!path.empty())
                fs::resize_file(std::exchange(path, std::string()), 10);
            return count;
        }
    } shrinks;
    FullDisk full(VfsHeader::kSize + VfsEntry::kSize + 100);
    struct Case {
        const char *what;
        std::string dir;
        std::optional<std::string> like;
        platform::IoFaults *faults;
        FailureKind kind;
        std::string context;
    };
    const Case cases[] = {
        {"a table cut short", "empty", path("cut.vfs"), nullptr, FailureKind::StreamRead,
         "\"" + path("cut.vfs") + "\" ends inside its table: 1 of its 3 records are there"},
        {"an old entry past the end", "empty", path("past.vfs"), nullptr, FailureKind::StreamRead,
         "The entry 2 (\"__Unknown/ABCD0001\") of \"" + path("past.vfs") +
             "\" runs past the end of the file: 40 bytes at offset 65280"},
        {"a file of the tree that shrinks", "tree", std::nullopt, &shrinks, FailureKind::StreamRead,
         "\"" + path("tree/a.txt") + "\" ended before its last byte; it changed while the archive was written"},
        {"a full disk", "tree", std::nullopt, &full, FailureKind::StreamWrite,
         "Writing entry 1 (\"" + path("tree/a.txt") + "\") of \"" + path("new.vfs") +
             "\": " + platform::ErrorText(platform::ErrorCode(platform::Condition::DiskFull))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(path("tree/a.txt"), std::string(1000, 'a'));
        shrinks.path = path("tree/a.txt");
        PackOptions options;
        options.like = c.like;
        options.keepMissing = true;
        platform::IoFaults none;
        const InstalledFaults installed(c.faults != nullptr ? *c.faults : none);
        try {
            Pack(path(c.dir), path("new.vfs"), Names("kept.txt\n"), options);
            ADD_FAILURE() << "no failure";
        } catch (const Failure &failure) {
            EXPECT_EQ(failure.kind(), c.kind) << failure.what();
            EXPECT_EQ(failure.context(), c.context);
        }
        EXPECT_FALSE(fs::exists(path("new.vfs")));
    }
}

}  // namespace
}  // namespace brimvale
