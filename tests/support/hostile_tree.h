// Whole runs into a tree that others change while the run goes on, and that may hold the archive
// itself. Each run checks that the archive stays as it was, that the file outside the tree keeps
// its contents and that the run gives back every file it opened; the tests add what is special
// to their case. Runs go both ways (the test's parameter): one entry at a time, and with the data
// written behind the run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "platform.h"
#include "temp_dir.h"
#include "unpack.h"
#include "vfs_writer.h"

namespace brimvale::testing {

// `Dir` is the temporary folder (one that can remove what the system's own tools leave in it);
// `openCount` tells how many files and folders the process holds open.
template <class Dir>
class HostileTree : public ::testing::TestWithParam<bool> {
protected:
    explicit HostileTree(std::function<std::size_t()> openCount) : m_openCount(std::move(openCount)) {}

    void SetUp() override
    {
        std::filesystem::create_directories(dir.path() / "outside");
        std::filesystem::create_directories(root());
        WriteFile(dir.path() / "outside" / "victim", "victim");
    }

    // The output folder, with its trailing separator; the archive lies beside it unless a test
    // puts it elsewhere.
    std::string root() const { return (dir.path() / "work" / "data").string() + platform::kSeparator; }
    std::string archivePath() const { return (dir.path() / "work" / "data.vfs").string(); }

    // An archive of these entries, and a names list that names them.
    VfsWriter archiveOf(const std::vector<std::pair<std::string, std::string>> &entries)
    {
        VfsWriter writer;
        std::string text;
        for (const auto &[name, data] : entries) {
            writer.add(name, data);
            text += name + "\n";
        }
        names = NameList::FromText(text);
        index = BuildHashIndex(names);
        return writer;
    }

    // Runs the archive at `archive` into root(), with `between` after each entry, and gives the
    // failure's text ("" for none).
    std::string run(const std::string &archive, const std::function<void(const std::string &)> &between = nullptr)
    {
        class Between : public UnpackEvents {
        public:
            std::function<void(const std::string &)> action;
            std::string name;
            void entryNamed(const VfsEntry &, const std::string &entryName) override { name = entryName; }
            void entryDone(const VfsEntry &) override
            {
                if (action)
                    action(name);
            }
        } events;
        events.action = between;
        UnpackOptions options;
        options.overlapWrites = GetParam();
        options.outputRoot = root();
        const std::string archiveBytes = ReadFile(archive);
        const std::size_t openBefore = m_openCount();
        std::string text;
        try {
            UnpackArchive(archive, names, index, options, events);
        } catch (const Failure &failure) {
            text = failure.what();
        }
        EXPECT_EQ(m_openCount(), openBefore);
        EXPECT_EQ(ReadFile(archive), archiveBytes);
        EXPECT_EQ(ReadFile(dir.path() / "outside" / "victim"), "victim");
        return text;
    }
    std::string run(const VfsWriter &writer, const std::function<void(const std::string &)> &between = nullptr)
    {
        writer.writeTo(archivePath());
        return run(archivePath(), between);
    }

    // Runs an archive that lies in root() and whose second entry, `entry`, would replace it
    // (through whatever `prepare` puts in the tree): nothing is made for it, the run ends with
    // the failure that names it, and the entry before it is written.
    void expectArchiveKept(const std::string &entry, const std::function<void(const std::string &)> &prepare)
    {
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(root());
        const std::string archive = root() + "data.vfs";
        archiveOf({{"before.bin", "before"}, {entry, "would destroy the archive"}, {"after.bin", "after"}})
            .writeTo(archive);
        if (prepare)
            prepare(archive);
        EXPECT_EQ(run(archive), "Entry \"" + entry + "\" would overwrite the archive");
        EXPECT_EQ(ReadFile(root() + "before.bin"), "before");
        EXPECT_FALSE(std::filesystem::exists(root() + "after.bin"));
    }

    Dir dir;
    NameList names;
    HashIndex index;

private:
    std::function<std::size_t()> m_openCount;
};

}  // namespace brimvale::testing
