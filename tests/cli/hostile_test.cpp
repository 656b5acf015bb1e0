// Hostile names and layouts, end to end through vfsunpack: whatever the archive holds, nothing
// outside the output folder is touched, the archive stays as it was, and the run ends with
// success or one clear failure.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "name_hash.h"
#include "support/run_process.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::VfsWriter;

// One row of the table in Cases(), run by HostileTest. The archive is a function, so its bytes are
// built when the test runs and not while the table is put together. With an empty names list the
// entries stay unnamed and are looked for as "__Unknown/" and the hash in eight hex digits.
struct HostileCase {
    std::string label;
    std::vector<std::string> names;            // the names list
    std::function<std::string()> archive;      // the archive's bytes
    int status;                                // expected exit status
    std::string error;                         // how standard error ends, after "vfsunpack: "
    std::vector<std::string> inside;           // files expected below the output folder
};

// What a failing case shows of itself.
void PrintTo(const HostileCase &c, std::ostream *os)
{
    *os << c.label;
}

// The names go both into the archive and into the names list of the case, so that the program can
// turn the stored hashes back into these hostile names.
std::string Named(const std::vector<std::string> &entryNames)
{
    VfsWriter writer;
    for (const std::string &name : entryNames)
        writer.add(name, "bytes of " + name);
    return writer.bytes();
}

// The whole text of standard error, newline included; the test compares it as an ending, which a
// full line satisfies too.
std::string OutsideText(const std::string &name)
{
    return "vfsunpack: Entry \"" + name + "\" lies outside the output folder.\n";
}

class HostileTest : public ::testing::TestWithParam<HostileCase> {};

// The sandbox holds the archive as work/data.vfs, its output folder work/data and, beside them, an
// "outside" folder that links in work/data lead to. All but the output folder is compared before
// and after the run.
TEST_P(HostileTest, StaysInsideTheOutputFolder)
{
    const HostileCase &c = GetParam();
    SCOPED_TRACE(c.label);
    testing::TempDir sandbox;
    // The output folder is there before the run, so that the links below can lie in wait in it.
    // "inner" is a real folder, needed for the name "inner/../away/x".
    fs::create_directories(sandbox.path() / "work/data/inner");
    fs::create_directories(sandbox.path() / "outside");
    testing::WriteFile(sandbox.path() / "outside/victim", "victim");
    // A relative link target counts from the folder the link is in: work/data/../../outside is the
    // sandbox's own "outside".
    fs::create_directory_symlink("../../outside", sandbox.path() / "work/data/away");
    // This link leads out of the sandbox altogether, where the comparison does not look; for
    // "slash/tmp/x" the exit status and the message have to tell.
    fs::create_directory_symlink("/", sandbox.path() / "work/data/slash");
    fs::create_symlink("../../outside/victim", sandbox.path() / "work/data/victim");

    std::string namesText;
    for (const std::string &name : c.names)
        namesText += name + "\n";
    testing::WriteFile(sandbox.path() / "names.list", namesText);
    const std::string archive = sandbox / "work/data.vfs";
    const std::string bytes = c.archive();
    testing::WriteFile(archive, bytes);
    // Taken after the names list and the archive are written, so that both belong to the state
    // that must not change. The output folder is passed separately because successful cases do add
    // files there.
    const auto before = testing::Photograph(sandbox.path(), sandbox.path() / "work/data");

    // No output folder is given: the program derives work/data from the archive's name,
    // work/data.vfs.
    const testing::ProcessResult result =
        testing::RunProcess(VFSUNPACK_PATH, {"extract", archive, "--names", sandbox / "names.list"});
    EXPECT_EQ(result.status, c.status) << result.err;
    if (c.status == 0) {
        EXPECT_EQ(result.err, "");
    } else {
        // One line: the program's name, then the failure.
        EXPECT_EQ(result.err.rfind("vfsunpack: ", 0), 0u) << result.err;
        // The first newline is also the last byte, so the failure is one line and no more.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << result.err;
        EXPECT_TRUE(result.err.ends_with(c.error)) << result.err;
    }

    EXPECT_EQ(testing::Photograph(sandbox.path(), sandbox.path() / "work/data"), before);
    EXPECT_EQ(testing::ReadFile(archive), bytes);
    EXPECT_EQ(testing::ReadFile(sandbox.path() / "outside/victim"), "victim");
    // Checked after failures as well: some cases expect a file to be there although the run ended
    // with status 1.
    for (const std::string &file : c.inside)
        EXPECT_TRUE(fs::is_regular_file(sandbox.path() / "work/data" / file)) << file;
}

std::vector<HostileCase> Cases()
{
    std::vector<HostileCase> cases;
    // Each name ends above its start once its parts are counted: "a/b/../../../x" goes two down
    // and three up. The backslash forms expect "\" to part folders just as "/" does.
    for (const std::string name : {"../x", "a/../../x", "a/b/../../../x", "a/b/c/d/../../../../../x", "..\\x",
                                   "a\\..\\..\\x", "a/./../.././x", ".."}) {
        // The lambda copies the name, since it is called long after this loop and its variable are
        // gone.
        cases.push_back({"climbs out: " + name, {name}, [=] { return Named({name}); }, 1, OutsideText(name), {}});
    }
    // No name here climbs out by its text; the links made in the test lead away. "inner/../away/x"
    // comes to the link by a detour, and "victim" is itself a link to a file.
    for (const std::string name : {"away/x", "away/deeper/x", "victim", "slash/tmp/x", "inner/../away/x"}) {
        cases.push_back({"through a link: " + name, {name}, [=] { return Named({name}); }, 1, OutsideText(name), {}});
    }
    // Leading separators are dropped, one or two of them, and the rest is taken below the output
    // folder: "//double" becomes "double".
    cases.push_back({"absolute and rooted names stay inside",
                     {"/etc/passwd", "\\windows\\x", "//double"},
                     [] { return Named({"/etc/passwd", "\\windows\\x", "//double"}); },
                     0, "", {"etc/passwd", "windows/x", "double"}});
    // The literal is split after \x01 because a hex escape takes in all hex digits that follow,
    // and the "b" would become part of it.
    cases.push_back({"control characters are ordinary bytes",
                     {std::string("a\x01" "b\tc\x1b[0m"), "\x7f"},
                     [] { return Named({std::string("a\x01" "b\tc\x1b[0m"), "\x7f"}); },
                     0, "", {std::string("a\x01" "b\tc\x1b[0m"), "\x7f"}});
    // 300 bytes in a single part, over the 255 that common Linux file systems allow.
    const std::string longName(300, 'n');
    cases.push_back({"a name longer than the system allows", {longName}, [=] { return Named({longName}); }, 1,
                     "File name too long.\n", {}});
    // Here no single part is too long, but the whole is: 1100 times 4 bytes and one more make
    // 4401, over the 4096 of Linux's PATH_MAX.
    std::string deep;
    for (int i = 0; i < 1100; ++i)
        deep += "dir/";
    deep += "x";
    cases.push_back({"a path longer than the system allows", {deep}, [=] { return Named({deep}); }, 1, "File name too long.\n", {}});
    // Once made a folder at a time, each with a copy of the whole path: gigabytes.
    std::string deeper;
    for (int i = 0; i < 75000; ++i)
        deeper += "d/";
    deeper += "x";
    cases.push_back({"75,000 folders deep", {deeper}, [=] { return Named({deeper}); }, 1, "File name too long.\n", {}});
    // The header claims INT32_MAX entries where seven records were added. The first one, with hash
    // 0 and size 0, is still unpacked before the run fails at the end of the data.
    cases.push_back({"2,147,483,647 entries in a 100-byte file", {},
                     [] {
                         VfsWriter writer;
                         for (int i = 0; i < 7; ++i)
                             writer.addRecord(static_cast<std::uint32_t>(i), 0, 0);
                         return writer.entryCount(INT32_MAX).bytes().substr(0, 100);
                     },
                     1, "vfsunpack: Stream read error.\n", {"__Unknown/00000000"}});
    // Pairs of offset and size. The first two add up to 0x100000000, which is 0 in 32 bits, so a
    // sum kept in 32 bits would seem to lie inside the file. The third starts at 0 and runs past
    // the end; the last adds up to 0xFFFFFFFF, just short of wrapping.
    for (const auto &[offset, size] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
             {0xFFFFFFFFu, 1}, {0xFFFFFFF0u, 0x10}, {0, 0xFFFFFFFFu}, {0x80000000u, 0x7FFFFFFFu}}) {
        // The entry's file is expected even though its bytes could not be read. All four cases
        // share this label; the index in the test's name tells them apart.
        cases.push_back({"offset and size near 4 GiB", {},
                         [=] { return VfsWriter().addRecord(1, size, offset).bytes(); }, 1,
                         "vfsunpack: Stream read error.\n", {"__Unknown/00000001"}});
    }
    // With size 0 there is nothing to read, so an offset far past the end is no error.
    cases.push_back({"a size near 4 GiB with nothing to read is an empty file", {},
                     [] { return VfsWriter().addRecord(1, 0, 0xFFFFFFFFu).bytes(); }, 0, "", {"__Unknown/00000001"}});
    cases.push_back({"entries over the header, the table and each other", {},
                     [] {
                         // The arguments are hash, size and offset, so the entries cover bytes 0
                         // to 8, 4 to 28 and 0 to 44. Overlapping is allowed; each entry is copied
                         // out on its own.
                         return VfsWriter().addRecord(1, 8, 0).addRecord(2, 24, 4).addRecord(3, 44, 0).bytes();
                     },
                     0, "", {"__Unknown/00000001", "__Unknown/00000002", "__Unknown/00000003"}});
    return cases;
}

// Cases are named by index because GoogleTest wants plain, unique names and the labels have
// spaces, punctuation and repeats. A row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Hostile, HostileTest, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<HostileCase> &param) {
                             return "case" + std::to_string(param.index);
                         });

// The archive in its own output folder, with an entry of its own name: refused before anything
// replaces it, named in the failure, and the archive is as it was.
TEST(HostileArchiveTest, AnEntryNamedAsTheArchiveNeverReplacesIt)
{
    testing::TempDir dir;
    testing::WriteFile(dir.path() / "names.list", "before.txt\nx.vfs\nafter.txt\n");
    VfsWriter writer;
    // The order matters: the entry before the refused one is written, the one after it is not,
    // which shows where the run stopped.
    writer.add("before.txt", "before").add("x.vfs", "would replace the archive").add("after.txt", "after");
    const std::string bytes = writer.bytes();
    testing::WriteFile(dir.path() / "x.vfs", bytes);
    const testing::ProcessResult result =
        testing::RunProcess(VFSUNPACK_PATH, {"extract", "x.vfs", "--out", ".", "--names", "names.list"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vfsunpack: Entry \"x.vfs\" would overwrite the archive.\n");
    EXPECT_EQ(testing::ReadFile(dir.path() / "x.vfs"), bytes);
    EXPECT_EQ(testing::ReadFile(dir.path() / "before.txt"), "before");
    EXPECT_FALSE(fs::exists(dir.path() / "after.txt"));
}

// What a pipe given as the archive is told, after the window's text.
const std::string kStreamHint = " An archive is read at offsets, so it must be a file, not a pipe or standard input; "
                                "save the stream to a file and name that.\n";

// Anything but a regular file is refused as the archive at once: a FIFO nobody writes to would
// hold an ordinary open for good, and a pipe cannot be read as an archive is.
TEST(HostileArchiveTest, OnlyARegularFileIsAnArchiveAndNothingWaits)
{
    testing::TempDir dir;
    const std::string fifo = dir / "fifo.vfs";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The hint about streams is expected for the FIFO and for "-", which is otherwise looked up as
    // a file of that name in the working folder. A device and a folder get the plain message.
    const Case cases[] = {
        {{"list", fifo}, "Cannot open file \"" + fifo + "\". Illegal seek." + kStreamHint},
        {{"extract", fifo}, "Cannot open file \"" + fifo + "\". Illegal seek." + kStreamHint},
        {{"info", fifo}, "Cannot open file \"" + fifo + "\". Illegal seek." + kStreamHint},
        {{"cat", fifo, "x"}, "Cannot open file \"" + fifo + "\". Illegal seek." + kStreamHint},
        {{"list", "-"}, "Cannot open file \"" + (dir / "-") + "\". No such file or directory." + kStreamHint},
        {{"list", "/dev/zero"}, "Cannot open file \"/dev/zero\". Operation not supported.\n"},
        {{"list", dir.path().string()}, "Cannot open file \"" + dir.path().string() + "\". Is a directory.\n"},
    };
    for (const Case &c : cases) {
        const testing::ProcessResult result = testing::RunProcess(VFSUNPACK_PATH, c.args, dir.path().string());
        EXPECT_EQ(result.status, 1) << c.args[1];
        EXPECT_EQ(result.err, "vfsunpack: " + c.error) << c.args[1];
    }
    // The folder that extracting fifo.vfs would have unpacked into by default.
    EXPECT_FALSE(fs::exists(dir.path() / "fifo"));

    // A pipe as standard input: a run never takes it for an archive it could not read.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    VfsWriter writer;
    writer.add("a.txt", "a");
    const std::string bytes = writer.bytes();
    // Written before any reader exists; this works because the tiny archive fits in the pipe's
    // buffer. Closing the writing end before the fork keeps the child from inheriting it.
    ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(ends[0], 0);
        // Standard error goes to a file, which the parent reads once waitpid has seen the child
        // end.
        const int err = ::open((dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 2);
        testing::Exec(VFSUNPACK_PATH, {"list", "/dev/stdin"});
    }
    ::close(ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal fails here too, since its status does not count as an exit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(testing::ReadFile(dir.path() / "err"), "vfsunpack: Cannot open file \"/dev/stdin\". Illegal seek." + kStreamHint);
}

}  // namespace
}  // namespace brimvale
