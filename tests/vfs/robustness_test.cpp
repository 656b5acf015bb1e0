// Damaged archives: every fixture, copied a few hundred times with bytes changed, cut short or
// extended, is listed and extracted; whatever the damage, nothing outside the output folder
// changes, the archive stays as it was, no file stays open, and the run ends well or with one of
// the system's failure texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "name_hash.h"
#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "support/sandbox.h"
#include "support/open_files.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "unpack.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::OpenFileCount;
using testing::VfsWriter;

// Builds five archives in memory, passes a fresh copy of one at a time through a random mutator,
// and runs it in a new sandbox, first listing and then extracting. The state of the sandbox is
// recorded before the two runs and compared after them, so a trace left by either one counts. A
// single random generator feeds the whole loop, which makes each copy depend on the draws before
// it. Only extracting runs enter the three tallies checked at the end.
constexpr int kCopiesPerFixture = 300;


struct Fixture {
    const char *label;
    std::string bytes;
};

std::vector<Fixture> Fixtures()
{
    std::vector<Fixture> fixtures;
    VfsWriter named;
    // The map's name is not in the test's name list, so its entry runs under an __Unknown name.
    named.add("textures/a.dds", std::string(300, 't')).add("sounds\\wind.wav", "wave").add("readme.txt", "")
        .add("maps/brimvale/old town.map", "map");
    fixtures.push_back({"named entries in folders", named.bytes()});

    VfsWriter reversed(kVfsMagicReversed);
    reversed.add(0x0F11350Du, "unknown").add(0, "").add(0xFFFFFFFFu, std::string(40, 'u'));
    fixtures.push_back({"reversed magic, unknown names", reversed.bytes()});

    VfsWriter overlapping;
    // Sizes and offsets are given by hand: 8 bytes at 0 cover the header, and 30 bytes at 4 run
    // from the header into the table. Extraction fails at "../escape" even in an undamaged copy,
    // so the entry after it is reached only when damage changes that record.
    overlapping.addRecord(HashName("readme.txt"), 8, 0).addRecord(HashName("textures/a.dds"), 30, 4)
        .addRecord(HashName("../escape"), 3, 2).add("sounds\\wind.wav", "tail");
    fixtures.push_back({"entries over the header, the table and each other", overlapping.bytes()});

    VfsWriter chunked;
    std::string big(100000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 31);
    chunked.add("big.bin", big).add("textures/a.dds", "after the big one");
    fixtures.push_back({"an entry of several chunks", chunked.bytes()});

    VfsWriter overArchive;
    // The archive's own name comes last because extraction ends there; the hard link is replaced
    // before that.
    overArchive.add("hard", "replaces the link").add("readme.txt", "x").add("data.vfs", "over the archive");
    fixtures.push_back({"entries over a hard link and over the archive", overArchive.bytes()});
    return fixtures;
}

// Takes the bytes by value, so the fixture stays intact for its next copy. The result may equal
// the input, as a byte can be overwritten with itself or the cut can fall at the full length.
std::string Damage(std::string bytes, std::mt19937 &random)
{
    // The bound is inclusive: pick(3) gives 0 to 3, and an index needs size - 1.
    auto pick = [&random](std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound)(random); };
    switch (pick(3)) {
    case 0: {  // change a few bytes, mostly in the header and the table
        const std::size_t count = 1 + pick(7);
        // The empty check keeps size - 1 from wrapping round to a huge bound.
        for (std::size_t i = 0; i < count && !bytes.empty(); ++i) {
            const std::size_t at = pick(1) ? pick(std::min<std::size_t>(bytes.size(), 64) - 1) : pick(bytes.size() - 1);
            bytes[at] = static_cast<char>(pick(255));
        }
        break;
    }
    case 1:  // cut short
        bytes.resize(pick(bytes.size()));
        break;
    case 2: {  // extend
        const std::size_t count = 1 + pick(63);
        for (std::size_t i = 0; i < count; ++i)
            bytes += static_cast<char>(pick(255));
        break;
    }
    default: {  // an extreme value in one field of the header or the table
        static const std::uint32_t kValues[] = {0, 1, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFF0u, 61440, 61441};
        // Counts whole 4-byte fields within the first 64 bytes: 10 bytes give 2 fields, so the
        // value lands at offset 0 or 4. Under 4 bytes there is none, and the copy stays unchanged.
        const std::size_t fields = std::min<std::size_t>(bytes.size() / 4, 16);
        if (fields == 0)
            break;
        std::string value;
        VfsWriter::put(value, kValues[pick(std::size(kValues) - 1)]);
        bytes.replace(4 * pick(fields - 1), 4, value);
        break;
    }
    }
    return bytes;
}

TEST(RobustnessTest, DamagedArchivesNeverReachOutsideTheirFolder)
{
    // A hash resolves to a path only if its name is listed here, so "../escape" must be present
    // for that record to try to leave the folder.
    const NameList names =
        NameList::FromText("textures/a.dds\nsounds\\wind.wav\nreadme.txt\n../escape\naway/x\nbig.bin\nhard\ndata.vfs");
    const HashIndex index = BuildHashIndex(names);
    std::mt19937 random(20261215);
    int unpacked = 0, refused = 0, failed = 0;

    for (const Fixture &fixture : Fixtures()) {
        for (int copy = 0; copy < kCopiesPerFixture; ++copy) {
            const std::string bytes = Damage(fixture.bytes, random);
            testing::TempDir sandbox;
            fs::create_directories(sandbox.path() / "work/data");
            fs::create_directories(sandbox.path() / "outside");
            // The target is resolved from the link's own folder, work/data, and so leads to the
            // sandbox's outside folder.
            fs::create_directory_symlink("../../outside", sandbox.path() / "work/data/away");
            testing::WriteFile(sandbox.path() / "outside/linked", "linked");
            // Both names share one file, so writing into "hard" in place, instead of replacing it,
            // would change outside/linked.
            fs::create_hard_link(sandbox.path() / "outside/linked", sandbox.path() / "work/data/hard");
            // The archive lies in its own output tree.
            const std::string archive = sandbox / "work/data/data.vfs";
            testing::WriteFile(archive, bytes);
            // The output folder is passed separately because extraction may change it; the archive
            // inside it therefore needs its own byte comparison below.
            const auto before = testing::Photograph(sandbox.path(), sandbox.path() / "work/data");
            const std::size_t filesBefore = OpenFileCount();

            for (const bool extract : {false, true}) {
                UnpackEvents quiet;
                UnpackOptions options;
                options.outputRoot = sandbox / "work/data";
                options.extract = extract;
                try {
                    const UnpackResult result = UnpackArchive(archive, names, index, options, quiet);
                    if (extract)
                        (result == UnpackResult::Unpacked ? unpacked : refused)++;
                } catch (const Failure &failure) {
                    EXPECT_TRUE(testing::IsSystemFailureText(failure.what())) << failure.what();
                    // Adds 0 for a listing run, whose failure text is still checked.
                    failed += extract;
                }
            }
            ASSERT_EQ(testing::Photograph(sandbox.path(), sandbox.path() / "work/data"), before)
                << fixture.label << ", copy " << copy;
            ASSERT_EQ(testing::ReadFile(archive), bytes) << fixture.label << ", copy " << copy;
            ASSERT_EQ(testing::ReadFile(sandbox.path() / "outside/linked"), "linked") << fixture.label << ", copy " << copy;
            ASSERT_EQ(OpenFileCount(), filesBefore) << fixture.label << ", copy " << copy;
        }
    }
    // The damage reached every ending, or the loop proves little.
    EXPECT_GT(unpacked, 0);
    EXPECT_GT(refused, 0);
    EXPECT_GT(failed, 0);
    std::printf("%d damaged archives: %d unpacked, %d refused, %d failed\n", static_cast<int>(Fixtures().size()) * kCopiesPerFixture, unpacked, refused, failed);
}

}  // namespace
}  // namespace brimvale
