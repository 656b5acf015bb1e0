// vfsunpack end to end: the real program on archives made here.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "arguments.h"
#include "name_hash.h"
#include "hash_text.h"
#include "failure.h"
#include "entry_copy.h"
#include "platform.h"
#include "cli_support.h"
#include "version.h"

namespace brimvale {
namespace {

// Address space for a run of vfsunpack that must run out of memory: room for the program, its
// libraries and a names buffer of 32 MiB, not for one of 64 MiB beside it.
constexpr unsigned long kMemoryLimitKiB = 80 * 1024;

class CliTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names = dir / "names.list";
        WriteFile(names, "textures/a.dds\r\nsounds\\wind.wav\r\nempty.bin\r\n");
        archive = dir / "data.vfs";
        VfsWriter writer;
        writer.add("textures/a.dds", "texture bytes").add("sounds\\wind.wav", "wave").add(0x0F11350Du, "?")
            .add("empty.bin", "");
        writer.writeTo(archive);
    }

    TempDir dir;
    std::string names;
    std::string archive;
};

TEST(CliHashTest, PrintsOneHashPerText)
{
    const ProcessResult result = Vfsunpack({"hash", "a", "", "textures/a.dds", "A"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "E40C292C\n811C9DC5\nA1BEF53E\nC40BF6CC\n");
    EXPECT_EQ(result.err, "");
}

TEST_F(CliTest, ListPrintsTheReportsThreeColumns)
{
    const ProcessResult result = Vfsunpack({"list", archive, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "textures/a.dds\t00000038\t13\n"
              "sounds\\wind.wav\t00000045\t4\n"
              "__Unknown/0F11350D\t00000049\t1\n"
              "empty.bin\t0000004A\t0\n");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));
}

TEST_F(CliTest, ListShowsLargeValuesUnsigned)
{
    VfsWriter writer;
    writer.addRecord(0xFFFFFFFFu, 0xFFFFFFFFu, 4096).entryCount(1);
    writer.writeTo(archive);
    const ProcessResult result = Vfsunpack({"list", archive, "--names", names});
    EXPECT_EQ(result.out, "__Unknown/FFFFFFFF\t00001000\t4294967295\n");
}

TEST_F(CliTest, ListAsJson)
{
    const ProcessResult result = Vfsunpack({"list", "--json", archive, "--names=" + names});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string expected = "[\n"
                                 "  {\"name\": \"textures/a.dds\", \"hash\": " + std::to_string(HashName("textures/a.dds")) +
                                 ", \"offset\": 56, \"size\": 13},\n"
                                 "  {\"name\": \"sounds\\\\wind.wav\", \"hash\": " + std::to_string(HashName("sounds\\wind.wav")) +
                                 ", \"offset\": 69, \"size\": 4},\n"
                                 "  {\"name\": \"__Unknown/0F11350D\", \"hash\": 252785933, \"offset\": 73, \"size\": 1},\n"
                                 "  {\"name\": \"empty.bin\", \"hash\": " + std::to_string(HashName("empty.bin")) +
                                 ", \"offset\": 74, \"size\": 0}\n"
                                 "]\n";
    EXPECT_EQ(result.out, expected);

    VfsWriter empty;
    empty.writeTo(archive);
    EXPECT_EQ(Vfsunpack({"list", "--json", archive, "--names", names}).out, "[]\n");
}

TEST_F(CliTest, VerboseListAddsTheKindOfFileAndWhetherTheNameIsKnown)
{
    VfsWriter writer;
    writer.add("textures/a.dds", "OggS").add(0x0F11350Du, "<?xml version=\"1.0\"?><a/>").add("empty.bin", "");
    writer.writeTo(archive);
    ProcessResult result = Vfsunpack({"list", archive, "-n", names, "-v"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out,
              "textures/a.dds\t0000002C\t4\tOGG\tknown\n"
              "__Unknown/0F11350D\t00000030\t25\tXML\tunknown\n"
              "empty.bin\t00000049\t0\tempty\tknown\n");
    // The table is read on after each look at an entry's bytes: every entry is there, in order.
    result = Vfsunpack({"list", archive, "--names", names, "--verbose", "--json"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("\"offset\": 48, \"size\": 25, \"type\": \"XML\", \"known\": false}"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"size\": 0, \"type\": \"empty\", \"known\": true}\n]\n"), std::string::npos) << result.out;

    // An entry whose bytes lie beyond the end of the file is listed, its kind unknown.
    VfsWriter cut;
    cut.addRecord(0x0F11350Du, 10, 1000).entryCount(1);
    cut.writeTo(archive);
    result = Vfsunpack({"list", archive, "-n", names, "-v"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "__Unknown/0F11350D\t000003E8\t10\t?\tunknown\n");
}

TEST_F(CliTest, VerboseExtractAndPackPrintEachPath)
{
    ProcessResult result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "out", "-v", "-j", "1"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "textures/a.dds\nsounds/wind.wav\n__Unknown/0F11350D\nempty.bin\n"
                          "VFS Archive Successfully Unpacked. 4 entries, 18 bytes, in " + (dir / "out/") + "\n");
    // With several writers the paths are told in table order all the same.
    result = Vfsunpack({"extract", archive, "-n", names, "-o", dir / "out2", "-v", "-j", "4"});
    EXPECT_EQ(result.out.substr(0, result.out.find("VFS")), "textures/a.dds\nsounds/wind.wav\n__Unknown/0F11350D\nempty.bin\n");

    result = Vfsunpack({"pack", dir / "out", dir / "new.vfs", "-n", names, "--like", archive, "-v"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.substr(0, result.out.find("Packed")),
              "textures/a.dds\nsounds/wind.wav\n__Unknown/0F11350D\nempty.bin\n");
    result = Vfsunpack({"pack", dir / "out", dir / "newer.vfs", "-n", names, "-q"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.find("textures/a.dds\n"), std::string::npos) << result.out;
}

TEST_F(CliTest, ExtractWritesTheTreeBesideTheArchive)
{
    const std::string archiveBefore = ReadFile(archive);
    const ProcessResult result = Vfsunpack({"extract", archive, "--names", names});
    EXPECT_EQ(ReadFile(archive), archiveBefore);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 4 entries, 18 bytes, in " + (dir / "data/") + "\n");
    EXPECT_EQ(result.err, "");  // no progress when standard error is no terminal
    EXPECT_EQ(ReadFile(dir.path() / "data/textures/a.dds"), "texture bytes");
    EXPECT_EQ(ReadFile(dir.path() / "data/sounds/wind.wav"), "wave");
    EXPECT_EQ(ReadFile(dir.path() / "data/__Unknown/0F11350D"), "?");
    EXPECT_EQ(fs::file_size(dir.path() / "data/empty.bin"), 0u);
}

TEST_F(CliTest, ExtractIntoAnotherFolderAndFromARelativePath)
{
    ProcessResult result = Vfsunpack({"extract", archive, "--names", names, "--out", dir / "elsewhere/deep"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.path() / "elsewhere/deep/textures/a.dds"), "texture bytes");
    EXPECT_FALSE(fs::exists(dir.path() / "data"));

    result = Vfsunpack({"extract", "data.vfs", "--names", "names.list", "--quiet"}, dir.path().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(ReadFile(dir.path() / "data/textures/a.dds"), "texture bytes");

    // Roots of a character or two, relative to the current folder, are made all the same; a
    // folder may have any name, that of an option too.
    fs::copy_file(archive, dir.path() / "d.vfs");
    for (const std::vector<std::string> &args : {std::vector<std::string>{"extract", "d.vfs", "--names", "names.list"},
                                                 {"extract", "d.vfs", "--names", "names.list", "--out", "o"},
                                                 {"extract", "d.vfs", "--names", "names.list", "--out", "-h"}}) {
        result = Vfsunpack(args, dir.path().string());
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_EQ(ReadFile(dir.path() / "d/textures/a.dds"), "texture bytes");
    EXPECT_EQ(ReadFile(dir.path() / "o/textures/a.dds"), "texture bytes");
    EXPECT_EQ(ReadFile(dir.path() / "-h/textures/a.dds"), "texture bytes");
}

TEST_F(CliTest, ExtractWritesTheSameTreeWithAnyNumberOfJobs)
{
    // Many folders, an entry replaced by a later one of the same name, an existing file.
    std::string list;
    VfsWriter writer;
    for (int i = 0; i < 300; ++i) {
        const std::string name = "f" + std::to_string(i % 7) + "/s" + std::to_string(i % 3) + "/n" +
                                 std::to_string(i % 250) + ".bin";
        if (i < 250)
            list += name + "\n";
        writer.add(name, std::string(static_cast<std::size_t>(1 + i * 97 % 70000), static_cast<char>('a' + i % 26)));
    }
    WriteFile(names, list);
    writer.writeTo(archive);
    const auto tree = [](const fs::path &root) {
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto &item : fs::recursive_directory_iterator(root))
            files.emplace_back(fs::relative(item.path(), root).generic_string(),
                               item.is_directory() ? "<folder>" : ReadFile(item.path()));
        std::sort(files.begin(), files.end());
        return files;
    };
    std::optional<std::vector<std::pair<std::string, std::string>>> oneAtATime;
    for (const char *jobs : {"1", "2", "5"}) {
        const fs::path out = dir.path() / (std::string("jobs") + jobs);
        fs::create_directories(out / "f3/s0");
        WriteFile(out / "f3/s0/n3.bin", "old");
        const ProcessResult result = Vfsunpack({"extract", archive, "--names", names, "--out", out, "--jobs", jobs});
        EXPECT_EQ(result.status, 0) << jobs << ": " << result.err;
        if (!oneAtATime)
            oneAtATime = tree(out);
        else
            EXPECT_EQ(tree(out), *oneAtATime) << jobs;
    }
    EXPECT_EQ(ReadFile(dir.path() / "jobs5/f3/s0/n3.bin"), std::string(1 + 3 * 97, 'd'));
}

// However low the limit on open files is set (by `ulimit -n`, which sets the hard limit too),
// a run fits its threads and the folders it holds open to what is left; a soft limit below the
// hard one is raised first. Every entry lies in a folder of its own, as does every file packed.
TEST_F(CliTest, ALowLimitOnOpenFilesStillWritesEverything)
{
    constexpr int kEntries = 800;
    constexpr int kPacked = 500;
    std::string list;
    VfsWriter writer;
    for (int i = 0; i < kEntries; ++i) {
        const std::string name = "d" + std::to_string(i) + "/x.bin";
        list += name + "\n";
        writer.add(name, name);
    }
    WriteFile(names, list);
    writer.writeTo(archive);
    for (int i = 0; i < kPacked; ++i) {
        fs::create_directories(dir.path() / "tree" / std::to_string(i));
        WriteFile(dir.path() / "tree" / std::to_string(i) / "f.bin", std::to_string(i));
    }
    // The shell sets the limit, then becomes the program.
    const auto limited = [](const std::string &limit, std::vector<std::string> args) {
        args.insert(args.begin(), {"-c", "ulimit " + limit + " && exec \"$0\" \"$@\"", VFSUNPACK_PATH});
        return testing::RunProcess("/bin/sh", args);
    };
    struct Case {
        const char *limit;
        const char *jobs;
    };
    for (const Case &c : {Case{"-n 30", "4"}, Case{"-n 20", "1"}, Case{"-n 16", "64"}, Case{"-S -n 12", "4"}}) {
        const std::string label = std::string(c.limit) + ", --jobs " + c.jobs;
        const fs::path out = dir.path() / ("out" + label);
        const ProcessResult result =
            limited(c.limit, {"extract", archive, "--names", names, "--out", out.string(), "--jobs", c.jobs, "--quiet"});
        EXPECT_EQ(result.status, 0) << label << ": " << result.err;
        int files = 0;
        for (const auto &item : fs::recursive_directory_iterator(out))
            files += item.is_regular_file() ? 1 : 0;
        EXPECT_EQ(files, kEntries) << label;
    }
    for (const char *limit : {"-n 100", "-n 30"}) {
        const std::string packed = dir / (std::string("packed") + limit + ".vfs");
        const ProcessResult result = limited(limit, {"pack", dir / "tree", packed, "--names", names, "--quiet"});
        EXPECT_EQ(result.status, 0) << limit << ": " << result.err.substr(result.err.size() > 300 ? result.err.size() - 300 : 0);
        EXPECT_NE(result.out.find("Packed " + std::to_string(kPacked) + " entries"), std::string::npos) << limit;
    }
}

TEST_F(CliTest, TheDefaultNamesListLiesBesideTheProgram)
{
    // A copy of the program in a folder of its own, with its library and its names list.
    fs::create_directories(dir.path() / "bin/Projects");
    fs::copy_file(VFSUNPACK_PATH, dir.path() / "bin/vfsunpack");
    fs::copy_file(OXLIB_PATH, dir.path() / "bin" / fs::path(OXLIB_PATH).filename());
    const std::string program = dir / "bin/vfsunpack";

    // Missing: a warning, and every entry is unknown.
    ProcessResult result = testing::RunProcess(program, {"list", archive}, dir.path().string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "vfsunpack: warning: Cannot open file \"" + (dir / "bin/Projects/FileNames.list") +
                              "\". No such file or directory.\n");
    EXPECT_EQ(result.out.substr(0, 19), "__Unknown/A1BEF53E\t");

    // Present: used, and the current folder's has no say.
    WriteFile(dir.path() / "bin/Projects/FileNames.list", "textures/a.dds");
    fs::create_directories(dir.path() / "Projects");
    WriteFile(dir.path() / "Projects/FileNames.list", "empty.bin");
    result = testing::RunProcess(program, {"list", archive}, dir.path().string());
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, 15), "textures/a.dds\t");
    EXPECT_EQ(result.out.find("empty.bin"), std::string::npos);
}

TEST_F(CliTest, FailuresExitWithOneAndTheSystemsText)
{
    VfsWriter refused(0x350D0F11u);
    refused.writeTo(dir / "refused.vfs");
    WriteFile(dir.path() / "short.vfs", "\x0D\x35\x11");
    VfsWriter cut;
    cut.add("textures/a.dds", "ok").addRecord(1, 100000, 0);
    WriteFile(dir.path() / "cut.vfs", cut.bytes() + std::string(70000, 'z'));
    VfsWriter escaping;
    escaping.add("../evil", "x");
    escaping.writeTo(dir / "escaping.vfs");
    WriteFile(names, "../evil\ntextures/a.dds");
    fs::create_directories(dir.path() / "piped/textures");
    ASSERT_EQ(::mkfifo((dir / "piped/textures/a.dds").c_str(), 0600), 0);

    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"extract", dir / "refused.vfs"}, "Invalid VFS archive!"},
        {{"list", dir / "refused.vfs"}, "Invalid VFS archive!"},
        {{"extract", dir / "short.vfs"}, "Invalid VFS archive!"},
        {{"extract", dir / "missing.vfs"}, "Cannot open file \"" + (dir / "missing.vfs") + "\". No such file or directory."},
        {{"extract", dir / "cut.vfs"}, "Stream read error."},
        {{"extract", dir / "escaping.vfs"}, "Entry \"../evil\" lies outside the output folder."},
        {{"list", archive, "--names", dir / "nonames.list"},
         "Cannot open file \"" + (dir / "nonames.list") + "\". No such file or directory."},
        // The window's text, then what it leaves untold.
        {{"extract", archive, "--out", dir / "piped"},
         "Cannot create file \"" + (dir / "piped/textures/a.dds") + "\". File exists. Entry \"textures/a.dds\": a FIFO, "
         "a device or a socket has the name, and only a regular file is replaced."},
    };
    for (auto [args, text] : cases) {
        if (args[0] == "extract" || args.size() == 2) {
            args.push_back("--names");
            args.push_back(names);
        }
        const ProcessResult result = Vfsunpack(args);
        EXPECT_EQ(result.status, 1) << args[1];
        EXPECT_EQ(result.err, "vfsunpack: " + text + "\n") << args[1];
        EXPECT_EQ(result.out, "") << args[1];
    }
    EXPECT_FALSE(fs::exists(dir.path() / "evil"));
    EXPECT_EQ(ReadFile(dir.path() / "cut/textures/a.dds"), "ok");
    EXPECT_EQ(fs::file_size(dir.path() / "cut/__Unknown/00000001"), kCopyChunk);
}

// A write the system refuses (past `ulimit -f` here, as past a full disk or a quota) names the
// file and the system's reason, whether the entry is written by the run or by a writer.
TEST_F(CliTest, AWriteThatFailsIsToldWithTheFileAndTheReason)
{
    VfsWriter writer;
    writer.add("empty.bin", "").add("textures/a.dds", std::string(std::size_t{1} << 20, 'x'));
    writer.writeTo(archive);
    for (const std::string jobs : {"1", "4"}) {
        const std::string out = dir / ("out" + jobs);
        const ProcessResult result = testing::RunProcess(
            "/bin/sh",
            {"-c", "trap '' XFSZ; ulimit -f 64 && exec \"$0\" \"$@\"", VFSUNPACK_PATH, "extract", archive, "--names",
             names, "--out", out, "--jobs", jobs});
        EXPECT_EQ(result.status, 1) << jobs;
        EXPECT_EQ(result.err, "vfsunpack: Stream write error. Writing \"" + out + "/textures/a.dds\": " +
                                  platform::ErrorText(EFBIG) + ".\n");
    }
}

// vfsunpack with `args` under a limit of the size of the files it writes (ulimit -f), and the
// signal that a write beyond it raises at its default: ending the program.
ProcessResult VfsunpackWithFileSizeLimit(const std::vector<std::string> &args, rlim_t bytes)
{
    TempDir capture;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::signal(SIGXFSZ, SIG_DFL);
        const struct rlimit limit = {bytes, bytes};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            ::_exit(126);
        testing::Exec(VFSUNPACK_PATH, args);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = ReadFile(capture / "out");
    result.err = ReadFile(capture / "err");
    if (WIFSIGNALED(status))
        result.err += "[ended by signal " + std::to_string(WTERMSIG(status)) + "]";
    return result;
}

TEST_F(CliTest, AWriteBeyondTheFileSizeLimitFailsAsAFullDiskDoes)
{
    // An entry of 300,000 bytes, where files may have 65,536: the write fails, the run ends with
    // its message, and pack leaves neither its new file nor an archive.
    const std::string bytes(300000, 'b');
    VfsWriter writer;
    writer.add("textures/a.dds", bytes);
    writer.writeTo(archive);
    fs::create_directories(dir.path() / "tree/textures");
    WriteFile(dir.path() / "tree/textures/a.dds", bytes);
    const std::vector<std::string> runs[] = {
        {"pack", dir / "tree", dir / "out/new.vfs", "--names", names},
        {"extract", archive, "--names", names, "--jobs", "1", "--out", dir / "one"},
        {"extract", archive, "--names", names, "--out", dir / "many"},
    };
    fs::create_directories(dir.path() / "out");
    for (const std::vector<std::string> &args : runs) {
        const std::string label = args[0] + " " + args.back();
        const ProcessResult result = VfsunpackWithFileSizeLimit(args, 65536);
        EXPECT_EQ(result.status, 1) << label << ": " << result.err;
        EXPECT_EQ(result.err.rfind("vfsunpack: Stream write error", 0), 0u) << label << ": " << result.err;
        EXPECT_EQ(result.out, "") << label;
    }
    EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

TEST_F(CliTest, ARunOfNoEntriesNamesNoFolder)
{
    // The output folder is made with the first entry: with none, there is no folder to name.
    for (const std::int32_t count : {0, -5}) {
        VfsWriter writer;
        writer.add("textures/a.dds", "never read").entryCount(count);
        writer.writeTo(archive);
        const ProcessResult result = Vfsunpack({"extract", archive, "--names", names});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 0 entries, 0 bytes\n") << count;
        EXPECT_FALSE(fs::exists(dir.path() / "data")) << count;
    }
}

TEST_F(CliTest, ANulInTheNamesListEndsItWithOneWarning)
{
    using namespace std::string_literals;
    WriteFile(names, "textures/a.dds\r\nsounds\\wind.wav\0empty.bin\r\nempty.bin\r\n"s);
    const std::string warning =
        "vfsunpack: warning: the names list ends at a NUL byte on line 2; the lines after it are ignored.\n";
    ProcessResult result = Vfsunpack({"list", archive, "--names", names});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, warning);
    EXPECT_EQ(result.out,
              "textures/a.dds\t00000038\t13\n"
              "sounds\\wind.wav\t00000045\t4\n"
              "__Unknown/0F11350D\t00000049\t1\n"
              "__Unknown/" + HashText(HashName("empty.bin")) + "\t0000004A\t0\n");

    result = Vfsunpack({"extract", archive, "--names", names});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, warning);
    EXPECT_TRUE(fs::exists(dir.path() / "data/__Unknown" / HashText(HashName("empty.bin"))));
}

TEST_F(CliTest, ControlBytesReachNoTerminal)
{
    // Names from a hostile list: a tab that would break the columns, escape sequences that
    // would clear the screen or set the window's title, a bell, a DEL. A backslash stays.
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"tab\there", "tab\\x09here"},
        {"\x1b[2Jclear", "\\x1B[2Jclear"},
        {"bell\a", "bell\\x07"},
        {"del\x7f", "del\\x7F"},
        {"textures\\terrain.dds", "textures\\terrain.dds"},
    };
    const std::string escaping = "\x1b]0;owned\a/../../../x";
    std::string namesText = escaping + "\n";
    VfsWriter writer;
    for (const auto &[name, shown] : hostile) {
        namesText += name + "\n";
        writer.add(name, "x");
    }
    WriteFile(names, namesText);
    writer.writeTo(archive);
    VfsWriter outside;
    outside.add(escaping, "x");
    outside.writeTo(dir / "outside.vfs");

    // A program of its own in a folder whose name holds an escape, with no names list beside it.
    const std::string bin = dir / "bin\x1b[m";
    fs::create_directories(bin);
    fs::copy_file(VFSUNPACK_PATH, bin + "/vfsunpack");
    fs::copy_file(OXLIB_PATH, bin + "/" + fs::path(OXLIB_PATH).filename().string());
    const std::string shownBin = dir / "bin\\x1B[m";

    std::string listing;
    for (std::size_t i = 0; i < hostile.size(); ++i)
        listing += hostile[i].second + "\t" + HashText(writer.offsetOf(i)) + "\t1\n";
    struct Case {
        const char *label;
        std::string program;
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string firstErrorLine;
    };
    const Case cases[] = {
        {"listing", VFSUNPACK_PATH, {"list", archive, "--names", names}, 0, listing, ""},
        {"failure", VFSUNPACK_PATH, {"extract", dir / "outside.vfs", "--names", names}, 1, "",
         "vfsunpack: Entry \"\\x1B]0;owned\\x07/../../../x\" lies outside the output folder.\n"},
        {"summary", VFSUNPACK_PATH, {"extract", archive, "--names", names, "--out", dir / "out\x1b[m"}, 0,
         "VFS Archive Successfully Unpacked. 5 entries, 5 bytes, in " + (dir / "out\\x1B[m/") + "\n", ""},
        {"usage", VFSUNPACK_PATH, {"list", archive, "--\x1b[31m"}, 2, "",
         "vfsunpack: unknown option '--\\x1B[31m' for list\n"},
        {"warning", bin + "/vfsunpack", {"list", dir / "outside.vfs"}, 0,
         "__Unknown/" + HashText(HashName(escaping)) + "\t00000014\t1\n",
         "vfsunpack: warning: Cannot open file \"" + shownBin + "/Projects/FileNames.list\". No such file or directory.\n"},
    };
    for (const Case &c : cases) {
        const ProcessResult result = testing::RunProcess(c.program, c.args);
        EXPECT_EQ(result.status, c.status) << c.label;
        EXPECT_EQ(result.out, c.out) << c.label;
        EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.firstErrorLine) << c.label;
        // Whatever else is printed: line ends, and tabs between the columns of a listing.
        for (const std::string &text : {result.out, result.err}) {
            for (const char byte : text) {
                const auto value = static_cast<unsigned char>(byte);
                EXPECT_FALSE((value < 0x20 && byte != '\n' && byte != '\t') || value == 0x7F)
                    << c.label << ": byte " << static_cast<int>(value);
            }
        }
    }
}

// True when the program runs under the address sanitizer, whose shadow memory does not fit under
// a limit of the address space.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// vfsunpack with `args` under the address-space limit, standard input from `input` (a shell
// redirection or pipe into the program, empty for none).
ProcessResult VfsunpackInLimitedMemory(const std::vector<std::string> &args, const std::string &input = "")
{
    std::vector<std::string> shellArgs = {
        "-c", input + "(ulimit -v " + std::to_string(kMemoryLimitKiB) + " && exec \"$0\" \"$@\")", VFSUNPACK_PATH};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return testing::RunProcess("/bin/sh", shellArgs);
}

TEST_F(CliTest, RunningOutOfMemoryIsToldInTheSystemsWords)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
    // A word list of one line of 40 MiB through a pipe: it is held whole, in a block that grows to
    // 64 MiB, past what the address space is limited to.
    WriteFile(names, std::string(std::size_t{40} << 20, 'L'));
    const ProcessResult result = VfsunpackInLimitedMemory(
        {"guess", archive, "--names", "/dev/null", "--template", "{words}", "--words", "-"}, "cat '" + names + "' | ");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "vfsunpack: " + WithClosingStop(platform::OutOfMemoryText()) + "\n");
    EXPECT_EQ(result.out, "");
}

TEST_F(CliTest, ANamesLineLongerThanAnyPathIsPassedOverNeverHeld)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
    // A line of 40 MiB before the names, under an address space that could not hold it beside the
    // program: from a file, and through a pipe.
    const std::string huge(std::size_t{40} << 20, 'L');
    WriteFile(names, huge + "\r\ntextures/a.dds\nsounds\\wind.wav\n");
    const std::string warning = "vfsunpack: warning: line 1 of the names list is longer than any path (" +
                                std::to_string(std::size_t{1} << 20) + " bytes); it is ignored.\n";
    fs::create_directories(dir.path() / "tree/textures");
    WriteFile(dir.path() / "tree/textures/a.dds", "new texture");
    const struct {
        std::vector<std::string> args;
        std::string input;
        std::string out;
    } cases[] = {
        {{"list", archive, "--names", names}, "",
         "textures/a.dds\t00000038\t13\nsounds\\wind.wav\t00000045\t4\n__Unknown/0F11350D\t00000049\t1\n__Unknown/" +
             HashText(HashName("empty.bin")) + "\t0000004A\t0\n"},
        {{"unknown", archive, "--names", "-"}, "cat '" + names + "' | ",
         "0F11350D\t00000049\t1\tTEXT\n" + HashText(HashName("empty.bin")) + "\t0000004A\t0\tempty\n"},
        {{"pack", dir / "tree", dir / "new.vfs", "--names", "-", "--quiet"}, "cat '" + names + "' | ",
         "Packed 1 entry, 11 bytes, into " + (dir / "new.vfs") + "\n"},
    };
    for (const auto &c : cases) {
        const ProcessResult result = VfsunpackInLimitedMemory(c.args, c.input);
        EXPECT_EQ(result.status, 0) << c.args[0] << ": " << result.err;
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err.substr(0, warning.size()), warning) << c.args[0];
    }
}

TEST_F(CliTest, PackReadsALargeNamesListAsItComesNotWhole)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizer's shadow memory does not fit under a limit of the address space";
    // 58 MiB of short names through a pipe, under an address space that could not hold them beside
    // the program. The line that names the tree's file comes last, with a backslash: the entry
    // takes its hash, not that of the path with a slash.
    std::string list;
    list.reserve(std::size_t{62} << 20);
    char line[32];
    for (int i = 0; i < 3'200'000; ++i) {
        std::snprintf(line, sizeof line, "filler/%07d.dds\n", i);
        list += line;
    }
    list += "textures\\a.dds\n";
    WriteFile(names, list);
    list = std::string();
    fs::create_directories(dir.path() / "tree/textures");
    WriteFile(dir.path() / "tree/textures/a.dds", "new texture");
    const ProcessResult result = VfsunpackInLimitedMemory(
        {"pack", dir / "tree", dir / "new.vfs", "--names", "-", "--quiet"}, "cat '" + names + "' | ");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Packed 1 entry, 11 bytes, into " + (dir / "new.vfs") + "\n");
    WriteFile(names, "textures\\a.dds\n");
    EXPECT_EQ(Vfsunpack({"list", dir / "new.vfs", "--names", names}).out.rfind("textures\\a.dds\t", 0), 0u);
}

TEST_F(CliTest, EndlessListsEndAtTheirFirstNul)
{
    // /dev/zero and /dev/urandom never end: their first NUL does, as it is read. Under a limited
    // address space, so that a reader that waited for the end fails at once.
    fs::create_directories(dir.path() / "tree");
    WriteFile(dir.path() / "tree/a.txt", "a");
    const std::vector<std::string> runs[] = {
        {"pack", dir / "tree", dir / "zero.vfs", "--names", "/dev/zero"},
        {"pack", dir / "tree", dir / "random.vfs", "--names", "/dev/urandom"},
        {"guess", archive, "--names", names, "--template", "{words}", "--words", "/dev/zero"},
        {"guess", archive, "--names", names, "--template", "{words}", "--words", "/dev/urandom"},
        {"list", archive, "--names", "/dev/zero"},
    };
    for (const std::vector<std::string> &args : runs) {
        const std::string label = args[0] + " " + args.back();
        const ProcessResult result = kSanitized ? Vfsunpack(args) : VfsunpackInLimitedMemory(args);
        EXPECT_EQ(result.status, 0) << label << ": " << result.err;
        EXPECT_NE(result.err.find(" ends at a NUL byte on line "), std::string::npos) << label << ": " << result.err;
    }
}

TEST_F(CliTest, AClosedStandardInputReadsAsEmptyNotAsTheArchive)
{
    // The archive is the first file opened: with standard input closed, it would take its place.
    const ProcessResult result = testing::RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" <&-", VFSUNPACK_PATH, "list", archive, "--names", "-"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, 19), "__Unknown/" + HashText(HashName("textures/a.dds")) + "\t");
}

TEST_F(CliTest, ProgressShowsOnATerminalUnlessQuiet)
{
    ProcessResult result = testing::RunOnTerminal(VFSUNPACK_PATH, {"extract", archive, "--names", names});
    EXPECT_EQ(result.status, 0);
    // The last entry is always drawn, and the line is wiped before the summary, which tells the
    // time the run took.
    EXPECT_NE(result.err.find("\r\033[K[####################] 100%  entry 4/4, 0.0 MiB  "), std::string::npos)
        << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - 4), "\r\033[K");
    EXPECT_EQ(result.out.rfind("VFS Archive Successfully Unpacked.", 0), 0u);
    EXPECT_TRUE(std::regex_search(result.out, std::regex(R"( \(\d+\.\d s\)\n$)"))) << result.out;

    result = testing::RunOnTerminal(VFSUNPACK_PATH, {"extract", archive, "--names", names, "--quiet"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find(" s)"), std::string::npos) << result.out;

    // A terminal that takes no escape sequences gets none; the line is blanked with spaces.
    const char *term = std::getenv("TERM");
    const std::string oldTerm = term != nullptr ? term : "";
    ::setenv("TERM", "dumb", 1);
    result = testing::RunOnTerminal(VFSUNPACK_PATH, {"extract", archive, "--names", names, "--out", dir / "dumb"});
    term != nullptr ? ::setenv("TERM", oldTerm.c_str(), 1) : ::unsetenv("TERM");
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.err.find("] 100%  entry 4/4"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\033'), std::string::npos) << result.err;

    // scan draws its bar over the bytes it reads.
    result = testing::RunOnTerminal(VFSUNPACK_PATH, {"scan", archive, "--names", names});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(std::regex_search(result.err, std::regex(R"(\[[#-]{20}\] +\d+%  \d+\.\d MiB/s)"))) << result.err;

    // Not a terminal: no line and no time, so that what scripts read stays the same.
    result = testing::RunProcess(VFSUNPACK_PATH, {"extract", archive, "--names", names, "--out", dir / "piped"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.find(" s)"), std::string::npos) << result.out;
}

// What a usage error prints on standard error: one line saying what is wrong, then the usage of
// the command and where its help is (the program's short usage when no command is known).
std::string UsageErrorText(const std::string &line, const std::string &command)
{
    if (command.empty())
        return "vfsunpack: " + line + "\n" + cli::kShortUsage + "Try 'vfsunpack --help'\n";
    return "vfsunpack: " + line + "\n" + cli::CommandUsage(command) + "Try 'vfsunpack " + command + " --help'\n";
}

TEST(CliUsageTest, AWrongCommandLineIsToldInOneLineWithItsCommandsUsage)
{
    struct Case {
        std::vector<std::string> words;
        std::string line;
        std::string command;
    };
    const Case cases[] = {
        {{}, "no command given", ""},
        {{"unpack", "a.vfs"}, "unknown command 'unpack'; did you mean 'pack'?", ""},
        {{"sacn", "a.vfs"}, "unknown command 'sacn'; did you mean 'scan'?", ""},
        {{"frobnicate", "a.vfs"}, "unknown command 'frobnicate'", ""},
        {{"lsit", "a.vfs"}, "unknown command 'lsit'; did you mean 'list'?", ""},
        {{"extrcat", "a.vfs"}, "unknown command 'extrcat'; did you mean 'extract'?", ""},
        {{"help", "lsit"}, "unknown command 'lsit'; did you mean 'list'?", ""},
        {{"help", "list", "x"}, "unexpected argument 'x'", ""},
        {{"--verison"}, "unknown option '--verison'; did you mean '--version'?", ""},
        {{"--version", "extra"}, "--version takes no arguments", ""},
        {{"-V", "list"}, "--version takes no arguments", ""},
        {{"list"}, "list needs an ARCHIVE", "list"},
        {{"extract"}, "extract needs an ARCHIVE", "extract"},
        {{"hash"}, "hash needs at least one TEXT", "hash"},
        {{"list", "a.vfs", "--nam", "x"}, "unknown option '--nam' for list; did you mean '--names'?", "list"},
        {{"list", "a.vfs", "--jsn"}, "unknown option '--jsn' for list; did you mean '--json'?", "list"},
        {{"list", "a.vfs", "--jsn=1"}, "unknown option '--jsn=1' for list; did you mean '--json'?", "list"},
        {{"list", "a.vfs", "--out", "x"}, "unknown option '--out' for list", "list"},
        {{"list", "a.vfs", "--zzzz"}, "unknown option '--zzzz' for list", "list"},
        {{"list", "a.vfs", "-o", "x"}, "unknown option '-o' for list", "list"},
        {{"extract", "a.vfs", "b.vfs"}, "unexpected argument 'b.vfs'", "extract"},
        {{"extract", "a.vfs", "--json"}, "unknown option '--json' for extract", "extract"},
        {{"extract", "a.vfs", "--names"}, "--names needs a value", "extract"},
        {{"extract", "a.vfs", "--names="}, "--names needs a value", "extract"},
        {{"extract", "a.vfs", "-o"}, "--out needs a value", "extract"},
        {{"extract", "a.vfs", "--quiet=yes"}, "--quiet takes no value", "extract"},
        {{"extract", "a.vfs", "-j", "0"}, "--jobs takes a whole number from 1 to 64", "extract"},
        {{"pack", "tree"}, "pack needs a DIR and an ARCHIVE", "pack"},
        {{"completion"}, "completion takes one SHELL: bash, zsh or fish", ""},
        {{"completion", "tcsh"}, "completion takes bash, zsh or fish, not 'tcsh'", ""},
        {{"pack", "tree", "a.vfs", "--keep-missing"}, "--keep-missing needs --like", "pack"},
    };
    for (const Case &c : cases) {
        const std::string label = c.words.empty() ? "(nothing)" : c.words[0] + " " + c.words.back();
        const ProcessResult result = Vfsunpack(c.words);
        EXPECT_EQ(result.status, 2) << label;
        EXPECT_EQ(result.err, UsageErrorText(c.line, c.command)) << label;
        EXPECT_EQ(result.out, "") << label;
    }
}

TEST(CliArgumentsTest, ShortFormsStandForTheLongOptions)
{
    const cli::Arguments extract =
        cli::ParseArguments({"extract", "-n", "a.list", "a.vfs", "-o", "out", "-j4", "-qv", "-nb.list"});
    EXPECT_EQ(extract.names, (std::vector<std::string>{"a.list", "b.list"}));
    EXPECT_EQ(extract.out, "out");
    EXPECT_EQ(extract.jobs, 4u);
    EXPECT_TRUE(extract.quiet);
    EXPECT_TRUE(extract.verbose);
    EXPECT_TRUE(cli::ParseArguments({"list", "a.vfs", "-v"}).verbose);
    EXPECT_FALSE(cli::ParseArguments({"list", "a.vfs"}).verbose);
    const cli::Arguments pack = cli::ParseArguments({"pack", "tree", "a.vfs", "-q", "--verbose"});
    EXPECT_TRUE(pack.quiet);
    EXPECT_TRUE(pack.verbose);
    EXPECT_EQ(cli::ParseArguments({"-V"}).command, cli::Command::Version);
    EXPECT_EQ(cli::ParseArguments({"guess", "a.vfs", "--template", "x{0..9}", "-j", "3"}).jobs, 3u);
    EXPECT_EQ(cli::ParseArguments({"recombine", "a.vfs", "-j2"}).jobs, 2u);
    // A value is taken as it stands, as after the long form.
    EXPECT_EQ(cli::ParseArguments({"extract", "a.vfs", "-o", "-v"}).out, "-v");
    EXPECT_FALSE(cli::ParseArguments({"extract", "a.vfs", "-o", "-v"}).verbose);
}

TEST(CliArgumentsTest, JobsTakeAWholeNumberFromOneTo64)
{
    const std::pair<std::vector<std::string>, std::size_t> good[] = {
        {{"extract", "a.vfs"}, 0},
        {{"extract", "a.vfs", "--jobs", "1"}, 1},
        {{"extract", "a.vfs", "--jobs=64"}, 64},
        {{"extract", "--jobs", "3", "a.vfs", "--jobs", "2"}, 2},
        {{"guess", "a.vfs", "--template", "x", "--jobs", "5"}, 5},
    };
    for (const auto &[words, jobs] : good)
        EXPECT_EQ(cli::ParseArguments(words).jobs, jobs) << words.back();
    for (const char *value : {"0", "65", "100", "1000000000000", "-1", "x", "2.5", " 2", "+2"}) {
        try {
            cli::ParseArguments({"extract", "a.vfs", "--jobs", value});
            ADD_FAILURE() << "accepted: \"" << value << "\"";
        } catch (const cli::UsageError &error) {
            EXPECT_STREQ(error.what(), "--jobs takes a whole number from 1 to 64") << value;
        }
    }
    EXPECT_THROW(cli::ParseArguments({"extract", "a.vfs", "--jobs="}), cli::UsageError);
    EXPECT_THROW(cli::ParseArguments({"list", "a.vfs", "--jobs", "2"}), cli::UsageError);
}

TEST(CliArgumentsTest, HelpOnlyWhereAnOptionMayStand)
{
    struct Case {
        std::vector<std::string> words;
        bool help;
        std::optional<std::string> out = std::nullopt;
        std::vector<std::string> names = {};
    };
    const Case cases[] = {
        {{"list", "-h"}, true},
        {{"hash", "-h"}, true},
        {{"extract", "a.vfs", "--out", "x", "-h"}, true},
        {{"extract", "a.vfs", "--out=-h", "--help"}, true},
        {{"extract", "a.vfs", "--bogus", "--help"}, true},  // whatever else is wrong
        {{"extract", "a.vfs", "--out", "-h"}, false, "-h"},
        {{"extract", "a.vfs", "--names", "--help", "--out", "-h"}, false, "-h", {"--help"}},
        {{"list", "a.vfs", "--names", "-"}, false, std::nullopt, {"-"}},
        {{"list", "a.vfs", "--names", "a", "--names=-", "--names", "c"}, false, std::nullopt, {"a", "-", "c"}},
        {{"list", "--", "-h"}, false},
    };
    for (const Case &c : cases) {
        const cli::Arguments args = cli::ParseArguments(c.words);
        EXPECT_EQ(args.command == cli::Command::Help, c.help) << c.words.back();
        if (!c.help) {
            EXPECT_EQ(args.out, c.out) << c.words.back();
            EXPECT_EQ(args.names, c.names) << c.words.back();
        }
    }
}

TEST(CliUsageTest, HelpAndVersionGoToStandardOutput)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--help"}, cli::kUsage},
        {{"-h"}, cli::kUsage},
        {{"list", "-h"}, cli::CommandHelp(cli::Command::List)},
        {{"extract", "a.vfs", "--out", "x", "--help"}, cli::CommandHelp(cli::Command::Extract)},
        {{"help"}, cli::kUsage},
        {{"help", "--help"}, cli::kUsage},
        {{"help", "help"}, cli::kUsage},
        {{"help", "list"}, cli::CommandHelp(cli::Command::List)},
        {{"help", "pack"}, cli::CommandHelp(cli::Command::Pack)},
    };
    for (const auto &[args, help] : cases) {
        const ProcessResult result = Vfsunpack(args);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, help);
    }
    const ProcessResult version = Vfsunpack({"--version"});
    EXPECT_EQ(version.status, 0);
    // GNU's shape: the program, the package and its version, then copyright and licence.
    EXPECT_EQ(version.out, std::string("vfsunpack (Brimvale VFS Unpacker) ") + kPackageVersion + "\n" + kCopyrightText +
                               "\n" + kLicenseText + "\n");
    const std::string packageVersion = kPackageVersion;
    EXPECT_EQ(std::count(packageVersion.begin(), packageVersion.end(), '.'), 3) << packageVersion;
    EXPECT_EQ(Vfsunpack({"-V"}).out, version.out);
    // Every help ends with where to report bugs.
    for (const std::vector<std::string> &words : {std::vector<std::string>{"--help"}, {"list", "--help"}, {"help", "pack"}}) {
        const std::string out = Vfsunpack(words).out;
        EXPECT_EQ(out.substr(out.rfind("\n\n") + 2), "Report bugs to: " BRIMVALE_BUG_ADDRESS "\n") << words.back();
    }
}

TEST(CliUsageTest, DoubleDashEndsTheOptions)
{
    const ProcessResult result = Vfsunpack({"hash", "--", "--json", "-x"});
    EXPECT_EQ(result.status, 0) << result.err;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%08X\n%08X\n", HashName("--json"), HashName("-x"));
    EXPECT_EQ(result.out, expected);
}

}  // namespace
}  // namespace brimvale
