// The names of a vfsunpack run, read ahead for the archive it runs over.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "known_names.h"
#include "name_hash.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"

namespace brimvale::cli {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempDir;
using testing::VfsWriter;
using testing::WriteFile;

// Keeps the names in the order the run reports them, so that a test can tell how far a run came
// before it stopped.
class NameRecorder : public UnpackEvents {
public:
    void entryNamed(const VfsEntry &, const std::string &name) override { names.push_back(name); }
    std::vector<std::string> names;
};

// Handed to LoadKnownNames as its warning callback: a warning fails the test but lets it go on.
void NoWarning(const std::string &text)
{
    ADD_FAILURE() << "warning: " << text;
}

class CliKnownNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // "swapped" is in the list but in no entry of the original archive, so a run that reports
        // it has read a changed or different archive.
        WriteFile(namesPath, "first\nsecond\nthird\nswapped\n");
        VfsWriter writer;
        writer.add("first", "1").add("second", "2").add("third", "3");
        original = writer.bytes();
        WriteFile(archivePath, original);
    }

    // Must stay the first member: the two paths below are initialized from it, and members are
    // initialized in the order they are declared.
    TempDir dir;
    const std::string namesPath = dir / "names.list";
    const std::string archivePath = dir / "data.vfs";
    std::string original;
};

// Listing and extracting must both stop at the second record, with the first one already reported.
TEST_F(CliKnownNamesTest, ARunStopsBeforeARecordThatChangedAfterTheHashesWereReadAhead)
{
    for (const bool extract : {false, true}) {
        SCOPED_TRACE(extract ? "extract" : "list");
        // The pass before left its changed hash in the archive and perhaps files in "out", so both
        // are set back first.
        WriteFile(archivePath, original);
        fs::remove_all(dir.path() / "out");
        std::optional<OpenedArchive> archive = OpenArchive(archivePath);
        ASSERT_TRUE(archive);
        const KnownNames names = LoadKnownNames(*archive, {namesPath}, NoWarning);

        // Another program rewrites the second record's hash in the same file, between the look
        // ahead and the run: to a name the list has, so that only the check can tell.
        {
            // Opening for both reading and writing keeps the contents and edits the same file that
            // the archive has open. The braces close the stream, and so flush it, before the run
            // begins.
            std::fstream file(archivePath, std::ios::in | std::ios::out | std::ios::binary);
            // Past the header and one whole record, to the hash field of the second record.
            file.seekp(VfsHeader::kSize + VfsEntry::kSize + VfsEntry::kNameHashAt);
            std::string hash;
            VfsWriter::put(hash, HashName("swapped"));
            file.write(hash.data(), static_cast<std::streamsize>(hash.size()));
            ASSERT_TRUE(file.good());
        }

        UnpackOptions options;
        options.extract = extract;
        options.outputRoot = dir / "out";
        options.overlapWrites = true;
        NameRecorder recorder;
        try {
            UnpackWithKnownNames(*archive, names, options, recorder);
            // Reached only if nothing was thrown, which is a failure of its own.
            ADD_FAILURE() << "the run went through";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), kArchiveChangedText);
        }
        // The second record is caught before its name is reported, under the old name or the new.
        EXPECT_EQ(recorder.names, std::vector<std::string>{"first"});
        // A run that fails also closes the archive it was given.
        EXPECT_FALSE(archive->file.isOpen());
        if (extract) {
            EXPECT_EQ(ReadFile(dir.path() / "out/first"), "1");
            // Neither name of the changed record may leave a file, while the first entry stays
            // unpacked.
            EXPECT_FALSE(fs::exists(dir.path() / "out/swapped"));
            EXPECT_FALSE(fs::exists(dir.path() / "out/second"));
        }
    }
}

TEST_F(CliKnownNamesTest, TheHashesComeFromTheArchiveOpenedNotFromItsPath)
{
    // Once the archive is open, another file put at its path changes nothing of the run.
    std::optional<OpenedArchive> archive = OpenArchive(archivePath);
    ASSERT_TRUE(archive);
    VfsWriter other;
    other.add("swapped", "x");
    other.writeTo(dir / "other.vfs");
    // The rename puts a new file at the path, while the open archive still refers to the old one.
    // This differs from the test above, where the open file itself is edited.
    fs::rename(dir.path() / "other.vfs", archivePath);

    // Hashes are read after the swap on purpose: had they come from the path, "swapped" would be
    // the name found, not the three original ones.
    const KnownNames names = LoadKnownNames(*archive, {namesPath}, NoWarning);
    UnpackOptions options;
    options.extract = false;
    NameRecorder recorder;
    UnpackWithKnownNames(*archive, names, options, recorder);
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"first", "second", "third"}));
}

}  // namespace
}  // namespace brimvale::cli
