// The pool that makes and writes new files while a run goes on: whatever the threads do in
// whatever order, what it leaves is what writing the entries one at a time up to the first that
// fails (or cannot be made new) leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "entry_writers.h"
#include "failure.h"
#include "platform.h"
#include "support/open_files.h"
#include "support/ordered_faults.h"
#include "support/temp_dir.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

constexpr std::size_t kArchiveBytes = 300000;

enum class Kind {
    New,       // a new file, its data inside the archive
    Taken,     // its name is taken already: handed back
    PastEnd,   // its data runs past the end of the archive: "Stream read error"
    TooLong,   // its name is longer than a folder takes: "Cannot create file"
    // As PastEnd, but its read waits until the files of the two entries after it are written.
    SlowPastEnd,
    NoRoom,    // its data finds the disk full: handed back, and the writers are out of room
};

// What the entries of those kinds copy, as the fault device tells them apart: no other entry's
// copy reads or writes as much at once (their chunks are below 28660 bytes, or 61440).
constexpr std::uint32_t kSlowSize = 50000;
constexpr std::uint32_t kNoRoomSize = 40000;

constexpr const char *kFolders[] = {"a/", "b/", "c/", "d/", "e/", "f/", "g/", "h/", "i/", "j/", "k/", "l/"};

// A queue that a few dozen entries fill, so that the caller writes entries itself while it waits
// for room, beside the queue of a real run.
constexpr std::size_t kSmallQueueBytes = 8192;

struct Item {
    const char *folder;  // one of kFolders
    const char *name;
    Kind kind;
    // Its file goes into a folder of its own, made for it in `folder` ahead of the queue, which
    // comes with it to the writers: taken back with it, kept when it is written or fails.
    bool fresh = false;
    // Its file goes into the folder made for the item before it.
    bool inFreshBefore = false;
};

struct Case {
    const char *label;
    std::vector<Item> items;
    // What the items settle to: the index of the first failure or hand-back, if any.
    std::optional<std::size_t> first;
    std::optional<FailureKind> failure;  // otherwise the items from `first` on come back
};

class EntryWritersTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override
    {
        archiveBytes.resize(kArchiveBytes);
        for (std::size_t i = 0; i < archiveBytes.size(); ++i)
            archiveBytes[i] = static_cast<char>('a' + i % 23);
        WriteFile(dir.path() / "data.vfs", archiveBytes);
        archive = platform::File::OpenRegularForReading(dir / "data.vfs");
        filesBefore = testing::OpenFileCount();
    }

    // Each item's entry: a slice of the archive of its own, or one that runs past its end.
    static VfsEntry EntryOf(std::size_t index, Kind kind)
    {
        VfsEntry entry;
        entry.NameHash = static_cast<std::uint32_t>(index);
        entry.Offset = static_cast<std::uint32_t>(index * 1000 % 200000);
        entry.Size = static_cast<std::uint32_t>(100 + index * 37 % 20000);
        if (index % 4 == 3)
            entry.Size += 70000;  // some entries of more than one chunk
        if (kind == Kind::PastEnd || kind == Kind::SlowPastEnd) {
            entry.Offset = kArchiveBytes - 10;
            entry.Size = kind == Kind::PastEnd ? 100000 : kSlowSize;
        }
        if (kind == Kind::NoRoom)
            entry.Size = kNoRoomSize;
        return entry;
    }

    static std::string NameOf(const Item &item)
    {
        return item.kind == Kind::TooLong ? std::string(300, 'n') : item.name;
    }

    // Where open folders cannot be removed (Windows), the caller never hands folders over: fresh
    // items are then plain ones.
    static bool Fresh(const Item &item) { return item.fresh && platform::OpenFoldersCanBeRemoved(); }

    // The folder part of item `index`: its folder, and the folder made for it when it is fresh.
    static std::string FolderOf(const std::vector<Item> &items, std::size_t index)
    {
        const Item &item = items[index];
        if (item.inFreshBefore)
            return FolderOf(items, index - 1);
        return Fresh(item) ? std::string(item.folder) + "fresh" + std::to_string(index) + "/" : item.folder;
    }

    // The folders of kFolders in a fresh tree `root`, open.
    static std::vector<platform::Folder> MakeFolders(const fs::path &root)
    {
        std::vector<platform::Folder> folders;
        for (const char *folder : kFolders) {
            fs::create_directories(root / folder);
            int error = 0;
            folders.push_back(*platform::Folder::Open((root / folder).string(), error));
        }
        return folders;
    }

    // Queues the items, in order, into a fresh tree, and drains.
    void run(const std::string &tree, const Case &c, std::size_t queueBytes)
    {
        const fs::path root = dir.path() / tree;
        const std::vector<platform::Folder> folders = MakeFolders(root);
        for (const Item &item : c.items) {
            if (item.kind == Kind::Taken)
                WriteFile(root / item.folder / item.name, "old");
        }

        const auto has = [&c](Kind kind) {
            return std::any_of(c.items.begin(), c.items.end(), [kind](const Item &item) { return item.kind == kind; });
        };
        std::optional<testing::OrderedFaults> faults;
        if (has(Kind::SlowPastEnd) || has(Kind::NoRoom)) {
            faults.emplace();
            faults->holdReads(kSlowSize, 2);
            faults->noRoomFor(kNoRoomSize);
        }
        EntryWriters writers(archive, dir / "data.vfs", GetParam(), queueBytes);
        std::vector<EntryWriters::Returned> returned;
        std::optional<FailureKind> failure;
        try {
            platform::Folder lastFresh;
            for (std::size_t i = 0; i < c.items.size(); ++i) {
                const Item &item = c.items[i];
                const std::string name = NameOf(item);
                const std::string folderText = FolderOf(c.items, i);
                platform::Folder folder = folders[static_cast<std::size_t>(item.folder[0] - 'a')];
                std::vector<EntryWriters::MadeFolder> made;
                if (Fresh(item)) {
                    // As the caller makes the folders of an entry whose folder is not open yet.
                    const std::string own = folderText.substr(2, folderText.size() - 3);
                    int error = 0;
                    ASSERT_TRUE(folder.makeFolder(own, error)) << error;
                    made.push_back({folder, own});
                    folder = *folder.openFolder(own, error);
                    lastFresh = folder;
                } else if (item.inFreshBefore && lastFresh.isOpen()) {
                    folder = lastFresh;
                }
                // Not queued, what was made for it is gone again: the writers take it back.
                const bool queued = writers.push({folder, folderText, name, folderText + name,
                                                  (root / folderText / name).string(), EntryOf(i, item.kind),
                                                  std::move(made)},
                                                 returned);
                if (!queued) {
                    // Handed back before this one was queued: this one and the rest are the
                    // caller's too.
                    for (std::size_t rest = i; rest < c.items.size(); ++rest)
                        returned.push_back({FolderOf(c.items, rest) + NameOf(c.items[rest]),
                                            EntryOf(rest, c.items[rest].kind)});
                    break;
                }
            }
            if (returned.empty())
                returned = writers.drain();
        } catch (const Failure &caught) {
            failure = caught.kind();
        }

        EXPECT_EQ(failure, c.failure) << c.label;
        const std::size_t end = c.first.value_or(c.items.size());
        EXPECT_EQ(writers.outOfRoom(), end < c.items.size() && c.items[end].kind == Kind::NoRoom) << c.label;
        if (faults) {
            EXPECT_TRUE(faults->heldReadsLetGo()) << c.label << ": the entries after the slow one were not written";
        }
        if (!c.failure) {
            ASSERT_EQ(returned.size(), c.items.size() - end) << c.label;
            for (std::size_t i = end; i < c.items.size(); ++i) {
                EXPECT_EQ(returned[i - end].entryName, FolderOf(c.items, i) + NameOf(c.items[i])) << c.label;
                EXPECT_EQ(returned[i - end].entry.Offset, EntryOf(i, c.items[i].kind).Offset) << c.label;
            }
        }
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const Item &item = c.items[i];
            const fs::path path = root / FolderOf(c.items, i) / NameOf(item);
            const VfsEntry entry = EntryOf(i, item.kind);
            if (Fresh(item)) {
                // Its folder stays with a file written or failing in it; one taken back goes.
                const bool kept = i < end || (i == end && c.failure);
                EXPECT_EQ(fs::is_directory(path.parent_path()), kept) << c.label << ": folder of " << i;
            }
            if (item.kind == Kind::TooLong) {
                continue;  // nothing can be there
            } else if (item.kind == Kind::Taken) {
                EXPECT_EQ(ReadFile(path), "old") << c.label << ": " << i;  // never touched here
            } else if (i < end) {
                EXPECT_EQ(ReadFile(path), archiveBytes.substr(entry.Offset, entry.Size)) << c.label << ": " << i;
            } else if (i == end && (item.kind == Kind::PastEnd || item.kind == Kind::SlowPastEnd)) {
                // What the copy left: the whole chunks before the failing read, none here.
                ASSERT_TRUE(fs::exists(path)) << c.label;
                EXPECT_EQ(fs::file_size(path), 0u) << c.label;
            } else {
                EXPECT_FALSE(fs::exists(path)) << c.label << ": " << i << " is left behind";
            }
        }
    }

    TempDir dir;
    std::string archiveBytes;
    platform::File archive;
    std::size_t filesBefore = 0;
};

// More entries than the small queue holds, over `folders` folders mixed in the table (three
// unless told): the caller then writes entries itself while it waits for room, and its entries
// must settle like the threads' own. `kind` is the kind of entry `at`. With the queue of a run,
// the entries of every folder after `at` are queued, or being written, when it settles.
Case Long(const char *label, std::size_t at, Kind kind, std::optional<FailureKind> failure, std::size_t folders = 3,
          std::size_t count = 180)
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < 1500; ++i)
            made.push_back(std::string("n").append(std::to_string(i)));
        return made;
    }();
    Case c{label, {}, std::nullopt, failure};
    for (std::size_t i = 0; i < count; ++i) {
        const Kind itemKind = i == at ? kind : Kind::New;
        // Every ninth in a folder made for it, the failing one too unless its name is taken.
        c.items.push_back({kFolders[(i * 7 / 3) % folders], names[i].c_str(), itemKind,
                           i % 9 == (at % 9) && itemKind != Kind::Taken});
    }
    if (kind != Kind::New)
        c.first = at;
    return c;
}

TEST_P(EntryWritersTest, LeaveWhatOneEntryAtATimeLeaves)
{
    const Case cases[] = {
        {"all new", {{"a/", "1", Kind::New}, {"b/", "2", Kind::New}, {"a/", "3", Kind::New}, {"c/", "4", Kind::New},
                     {"b/", "5", Kind::New}, {"b/", "6", Kind::New}, {"a/", "7", Kind::New}, {"c/", "8", Kind::New}},
         std::nullopt, std::nullopt},
        {"a name taken meanwhile comes back with everything after it",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::New}, {"c/", "3", Kind::Taken}, {"a/", "4", Kind::New},
          {"b/", "5", Kind::New}, {"c/", "6", Kind::New}, {"a/", "7", Kind::New}},
         2, std::nullopt},
        {"a read that fails removes the files after it",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::New}, {"c/", "3", Kind::PastEnd}, {"a/", "4", Kind::New},
          {"b/", "5", Kind::New}, {"c/", "6", Kind::New}, {"a/", "7", Kind::New}},
         2, FailureKind::StreamRead},
#if !defined(_WIN32)  // a name too long for a folder is told the same way everywhere but Windows
        {"the first failure in table order is the one told",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::PastEnd}, {"c/", "3", Kind::New}, {"a/", "4", Kind::TooLong},
          {"b/", "5", Kind::New}},
         1, FailureKind::StreamRead},
        {"and the other way round",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::TooLong}, {"c/", "3", Kind::New}, {"a/", "4", Kind::PastEnd},
          {"b/", "5", Kind::New}},
         1, FailureKind::FileCreate},
#endif
        {"folders made for entries after a failure go with them",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::PastEnd, true}, {"c/", "3", Kind::New, true},
          {"a/", "4", Kind::New}, {"b/", "5", Kind::New, true}},
         1, FailureKind::StreamRead},
        {"and with the entries handed back",
         {{"a/", "1", Kind::New, true}, {"c/", "2", Kind::Taken}, {"b/", "3", Kind::New, true}, {"a/", "4", Kind::New}},
         1, std::nullopt},
        // The folder holds the file of the entry after the one it was made for: taken back from
        // the last entry on, it is empty by the time it goes.
        {"a slow failure after two entries in a folder made for them",
         {{"a/", "1", Kind::SlowPastEnd}, {"b/", "2", Kind::New, true}, {"b/", "3", Kind::New, false, true}},
         0, FailureKind::StreamRead},
        {"a write that finds no room comes back with everything after it",
         {{"a/", "1", Kind::New}, {"b/", "2", Kind::NoRoom, true}, {"c/", "3", Kind::New, true}, {"a/", "4", Kind::New}},
         1, std::nullopt},
        {"a failure before a name taken", {{"a/", "1", Kind::PastEnd}, {"b/", "2", Kind::Taken}, {"c/", "3", Kind::New}},
         0, FailureKind::StreamRead},
        {"a name taken before a failure", {{"a/", "1", Kind::New}, {"b/", "2", Kind::Taken}, {"c/", "3", Kind::PastEnd}},
         1, std::nullopt},
        Long("more than a queue of new entries", 0, Kind::New, std::nullopt),
        Long("more than a queue, a read that fails late", 150, Kind::PastEnd, FailureKind::StreamRead),
        Long("more than a queue, a name taken late", 150, Kind::Taken, std::nullopt),
        Long("more than a queue, a read that fails early", 5, Kind::PastEnd, FailureKind::StreamRead),
        Long("more than a queue, no room late", 150, Kind::NoRoom, std::nullopt),
        Long("twelve folders mixed, all new", 0, Kind::New, std::nullopt, 12, 1500),
        Long("twelve folders mixed, a read that fails late", 1300, Kind::PastEnd, FailureKind::StreamRead, 12, 1500),
        Long("twelve folders mixed, a read that fails early", 20, Kind::PastEnd, FailureKind::StreamRead, 12, 1500),
        Long("twelve folders mixed, a name taken midway", 700, Kind::Taken, std::nullopt, 12, 1500),
#if !defined(_WIN32)
        Long("twelve folders mixed, a file that cannot be made", 900, Kind::TooLong, FailureKind::FileCreate, 12, 1500),
#endif
    };
    int number = 0;
    for (const std::size_t queueBytes : {EntryWriters::kQueueBytes, kSmallQueueBytes}) {
        for (const Case &c : cases) {
            run("tree" + std::to_string(number++), c, queueBytes);
            EXPECT_EQ(testing::OpenFileCount(), filesBefore) << c.label << ", queue of " << queueBytes;
        }
    }
}

TEST_P(EntryWritersTest, TheSamePathTwiceComesBackToTheCaller)
{
    const fs::path root = dir.path() / "tree";
    fs::create_directories(root / "a");
    int error = 0;
    const platform::Folder folder = *platform::Folder::Open((root / "a").string(), error);
    EntryWriters writers(archive, dir / "data.vfs", GetParam());
    std::vector<EntryWriters::Returned> back;
    for (std::size_t i = 0; i < 20; ++i) {
        const std::string name = std::to_string(i);
        ASSERT_TRUE(writers.push({folder, "a/", name, "a/" + name, (root / "a" / name).string(), EntryOf(i, Kind::New), {}},
                                 back));
    }
    // The second "a/3" replaces the first, which only the caller does: refused while the first
    // is queued, handed back once it is written.
    const VfsEntry again = EntryOf(20, Kind::New);
    if (writers.push({folder, "a/", "3", "a/3", (root / "a/3").string(), again, {}}, back)) {
        back = writers.drain();
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].entryName, "a/3");
        EXPECT_EQ(back[0].entry.Offset, again.Offset);
    } else {
        EXPECT_TRUE(back.empty());
    }
    for (std::size_t i = 0; i < 20; ++i) {
        const VfsEntry entry = EntryOf(i, Kind::New);
        EXPECT_EQ(ReadFile(root / "a" / std::to_string(i)), archiveBytes.substr(entry.Offset, entry.Size)) << i;
    }
    EXPECT_TRUE(writers.drain().empty());
}

// Stopped with a long queue of entries of many folders, some being written: the files that stay
// are those of the entries before the first one not written, each whole; none of any after it,
// nor the folders made for them.
TEST_P(EntryWritersTest, AStopLeavesTheEntriesBeforeTheFirstNotWritten)
{
    constexpr std::size_t kEntries = 1500;
    for (const std::size_t queueBytes : {EntryWriters::kQueueBytes, kSmallQueueBytes}) {
        const fs::path root = dir.path() / ("stopped" + std::to_string(queueBytes));
        // Every ninth entry in a folder made for it ahead of the queue.
        const auto fresh = [](std::size_t i) { return i % 9 == 4 && platform::OpenFoldersCanBeRemoved(); };
        const auto folderOf = [&](std::size_t i) {
            return std::string(kFolders[i % 12]) + (fresh(i) ? "fresh" + std::to_string(i) + "/" : "");
        };
        const auto pathOf = [&](std::size_t i) { return root / folderOf(i) / std::to_string(i); };
        {
            const std::vector<platform::Folder> folders = MakeFolders(root);
            EntryWriters writers(archive, dir / "data.vfs", GetParam(), queueBytes);
            std::vector<EntryWriters::Returned> returned;
            for (std::size_t i = 0; i < kEntries; ++i) {
                const std::string name = std::to_string(i);
                platform::Folder folder = folders[i % 12];
                std::vector<EntryWriters::MadeFolder> made;
                if (fresh(i)) {
                    int error = 0;
                    ASSERT_TRUE(folder.makeFolder("fresh" + name, error));
                    made.push_back({folder, "fresh" + name});
                    folder = *folder.openFolder("fresh" + name, error);
                }
                ASSERT_TRUE(writers.push({folder, folderOf(i), name, folderOf(i) + name, pathOf(i).string(),
                                          EntryOf(i, Kind::New), std::move(made)},
                                         returned));
            }
        }
        std::size_t kept = 0;
        while (kept < kEntries && fs::exists(pathOf(kept)))
            ++kept;
        for (std::size_t i = 0; i < kept; ++i) {
            const VfsEntry entry = EntryOf(i, Kind::New);
            EXPECT_EQ(ReadFile(pathOf(i)), archiveBytes.substr(entry.Offset, entry.Size)) << i;
        }
        for (std::size_t i = kept; i < kEntries; ++i) {
            EXPECT_FALSE(fs::exists(pathOf(i))) << i << " is left behind, after " << kept << " kept";
            if (fresh(i)) {
                EXPECT_FALSE(fs::exists(pathOf(i).parent_path())) << "the folder of " << i << " is left behind";
            }
        }
        // A small queue holds a few dozen entries: the ones before them were written while the
        // caller waited for room, and stay.
        if (queueBytes == kSmallQueueBytes) {
            EXPECT_GT(kept, kEntries / 2);
        }
        EXPECT_EQ(testing::OpenFileCount(), filesBefore) << "queue of " << queueBytes;
    }
}

std::string ThreadsName(const ::testing::TestParamInfo<std::size_t> &info)
{
    return std::to_string(info.param) + "Threads";
}

INSTANTIATE_TEST_SUITE_P(Threads, EntryWritersTest, ::testing::Values(1, 2, 4), ThreadsName);

}  // namespace
}  // namespace brimvale
