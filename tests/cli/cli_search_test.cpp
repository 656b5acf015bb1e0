// vfsunpack end to end on the commands that find names: an archive whose unknown names are known
// to the test, planted in other entries' bytes, made by a template, or colliding on purpose.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "arguments.h"
#include "candidate_share.h"
#include "name_hash.h"
#include "hash_text.h"
#include "messages.h"
#include "cli_support.h"

namespace brimvale {
namespace {

using namespace std::string_literals;

std::string Utf16(const std::string &text)
{
    std::string wide;
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

std::set<std::string> Lines(const std::string &text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

// Seven entries: two named by the list, five unknown, whose names lie in the bytes of others:
// as plain text in a script, in an XML attribute, as UTF-16 in a table; one only a template
// makes, one none of them.
class CliSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteFile(names, "scripts/main.lua\nui/layout.xml\n");
        VfsWriter writer;
        writer.add("scripts/main.lua", "-- the start\nload(\"textures/stone.dds\")\nplay sounds/bgm_07.ogg now\n")
            .add("ui/layout.xml", "<?xml version=\"1.0\"?>\n<image src='ui\\panel.png'/>\n")
            .add("textures/stone.dds", "DDS |\x00\x00\x00"s + Utf16("strings/menu.txt") + "\x00\x00"s)
            .add("ui\\panel.png", "\x89PNG\r\n\x1A\n"s)
            .add("strings/menu.txt", "plain text of a menu\n")
            .add("sounds/bgm_07.ogg", "OggS\x00\x02"s)
            .add("sounds/bgm_42.ogg", "OggS\x00\x02"s)
            .add(0xDEADBEEFu, "\x01\x02\x03");
        writer.writeTo(archive);
    }

    std::string hashOf(const std::string &name) const { return HashText(HashName(name)); }

    TempDir dir;
    const std::string names = dir / "names.list";
    const std::string archive = dir / "data.vfs";
};

TEST_F(CliSearchTest, UnknownListsTheUnnamedEntriesWithTheirKindAndTellsTheCoverage)
{
    ProcessResult result = Vfsunpack({"unknown", archive, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> hashes = {hashOf("textures/stone.dds"), hashOf("ui\\panel.png"),
                                             hashOf("strings/menu.txt"), hashOf("sounds/bgm_07.ogg"),
                                             hashOf("sounds/bgm_42.ogg"), "DEADBEEF"};
    const char *types[] = {"DDS", "PNG", "TEXT", "OGG", "OGG", "?"};
    std::vector<std::string> lines;
    std::istringstream out(result.out);
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), hashes.size()) << result.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, 9), hashes[i] + "\t") << i;
        EXPECT_EQ(lines[i].substr(lines[i].rfind('\t') + 1), types[i]) << i;
    }
    EXPECT_EQ(result.err, "2 of 8 entries named (25.0%), 6 unknown hashes\n");

    // Duplicated hashes count once: two more records of a named entry and of an unknown one.
    VfsWriter repeated;
    repeated.add("scripts/main.lua", "a").add("scripts/main.lua", "b").add(0xDEADBEEFu, "c").add(0xDEADBEEFu, "d")
        .add(0x12345678u, "e");
    repeated.writeTo(dir / "repeated.vfs");
    result = Vfsunpack({"unknown", dir / "repeated.vfs", "--names", names, "--json"});
    EXPECT_EQ(result.err, "1 of 3 entries named (33.3%), 2 unknown hashes\n");
    EXPECT_EQ(result.out.substr(0, 2), "[\n");
    EXPECT_NE(result.out.find("{\"name\": \"__Unknown/DEADBEEF\", \"hash\": 3735928559, \"offset\": 70, \"size\": 1, "
                              "\"type\": \"TEXT\"}"),
              std::string::npos)
        << result.out;
}

TEST_F(CliSearchTest, ListUnknownAndExtractOnlyKeepToThePattern)
{
    ProcessResult result = Vfsunpack({"list", archive, "--names", names, "--unknown"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out).size(), 6u);
    EXPECT_EQ(result.out.find("scripts/main.lua"), std::string::npos);
    EXPECT_EQ(result.out.rfind("__Unknown/", 0), 0u);

    result = Vfsunpack({"extract", archive, "--names", names, "--only", "__Unknown/*", "--out", dir / "unknown"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 6 entries, 86 bytes, in " + (dir / "unknown/") + "\n");
    EXPECT_EQ(ReadFile(dir.path() / "unknown/__Unknown/DEADBEEF"), "\x01\x02\x03");
    EXPECT_FALSE(fs::exists(dir.path() / "unknown/scripts"));

    result = Vfsunpack({"extract", archive, "--names", names, "--only", "**.lua", "--only=ui/*", "--out",
                        dir / "some"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::exists(dir.path() / "some/scripts/main.lua"));
    EXPECT_TRUE(fs::exists(dir.path() / "some/ui/layout.xml"));
    EXPECT_FALSE(fs::exists(dir.path() / "some/__Unknown"));

    // None fits: no folder, and the pattern told as a failure.
    result = Vfsunpack({"extract", archive, "--names", names, "--only", "nothing", "--out", dir / "none"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vfsunpack: No entry fits --only \"nothing\"\n");
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
}

TEST_F(CliSearchTest, ScanFindsNamesInTextXmlAndUtf16)
{
    ProcessResult result = Vfsunpack({"scan", archive, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::set<std::string>{
                                     "textures/stone.dds\tscripts/main.lua",
                                     "sounds/bgm_07.ogg\tscripts/main.lua",
                                     "ui\\panel.png\tui/layout.xml",
                                     "strings/menu.txt\t__Unknown/" + hashOf("textures/stone.dds"),
                                 }));
    EXPECT_EQ(result.err, "");

    result = Vfsunpack({"scan", archive, "--names", names, "--json"});
    EXPECT_NE(result.out.find("{\"name\": \"strings/menu.txt\", \"hash\": " +
                              std::to_string(HashName("strings/menu.txt")) + ", \"method\": \"scan\", \"entry\": \"__Unknown/" +
                              hashOf("textures/stone.dds") + "\", \"at\": "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("\"encoding\": \"UTF-16LE\"}"), std::string::npos);

    // Longer than any name here: nothing.
    result = Vfsunpack({"scan", archive, "--names", names, "--min-length", "40"});
    EXPECT_EQ(result.out, "");
}

TEST_F(CliSearchTest, MatchPrintsEachFindOnceAndCollisionsOnlyOnStandardError)
{
    // "costarring" and "liquid" share their hash: made on purpose to collide.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    VfsWriter writer;
    writer.add("liquid", "x").add("known.bin", "y").add("Textures/Stone.DDS", "z");
    writer.writeTo(archive);
    WriteFile(names, "known.bin\n");
    WriteFile(dir.path() / "candidates", "nothing\r\ncostarring\r\nliquid\nliquid\ncostarring\nknown.bin\n");
    ProcessResult result = Vfsunpack({"match", archive, "--names", names, "--from", dir / "candidates"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "costarring\n");
    EXPECT_EQ(result.err, "vfsunpack: 6 candidates, 2 unknown hashes; chance finds expected: less than 0.01\n"
                          "vfsunpack: collision: \"liquid\" has the hash " + hashOf("liquid") + " of \"costarring\"\n");

    // Variants: the case and the separators as the archive has them.
    result = Vfsunpack({"match", archive, "--names", names, "--variants", "TEXTURES\\STONE.DDS", "textures/stone.dds"});
    EXPECT_EQ(result.out, "");
    WriteFile(dir.path() / "candidates", "Textures\\Stone.DDS\n");
    result = Vfsunpack({"match", archive, "--names", names, "--from", dir / "candidates", "--variants"});
    EXPECT_EQ(result.out, "Textures/Stone.DDS\n");

    // From standard input, through a pipe.
    result = testing::RunProcess("/bin/sh", {"-c", "printf 'liquid\\n' | \"$0\" \"$@\"", VFSUNPACK_PATH, "match",
                                             archive, "--names", names, "--from", "-"});
    EXPECT_EQ(result.out, "liquid\n");
}

TEST_F(CliSearchTest, GuessTellsTheCountAndFindsWhatTheTemplateMakes)
{
    WriteFile(dir.path() / "words", "stone\r\nwood\n");
    ProcessResult result = Vfsunpack({"guess", archive, "--names", names, "--template", "sounds/bgm_{00..99}.ogg"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::set<std::string>{"sounds/bgm_07.ogg", "sounds/bgm_42.ogg"}));
    EXPECT_EQ(result.err.rfind("vfsunpack: 100 candidates, 6 unknown hashes, ", 0), 0u) << result.err;

    result = Vfsunpack({"guess", archive, "--names", names, "--template", "{words2}/{words}.{c..d}{c..d}s",
                        "--words", dir / "words", "--words", dir / "words"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");  // "textures" is not in the list
    WriteFile(dir.path() / "folders", "textures\n");
    result = Vfsunpack({"guess", archive, "--names", names, "--template", "{words2}/{words}.{c..d}{c..d}s",
                        "--words", dir / "words", "--words", dir / "folders"});
    EXPECT_EQ(result.out, "textures/stone.dds\n");
    EXPECT_EQ(result.err.rfind("vfsunpack: 8 candidates, ", 0), 0u) << result.err;

    // Templates that cannot be read are wrong command lines, told before the archive is read: what
    // is wrong and where in one line, and where to read more, not the whole usage.
    const std::pair<const char *, std::string> wrong[] = {
        {"{words}", "{words} at character 1 of the template needs 1 word list (--words), and none is given"},
        {"bgm_{0..}", "{0..} at character 5 of the template is no placeholder: use {words}, {words2}, ..., {0..99}, "
                      "{000..999} or {a..z}; {{ and }} stand for braces"},
        {"a{", "the { at character 2 of the template has no }; {{ stands for a brace"},
        {"{words9999999}",
         "{words9999999} at character 1 of the template needs 9999999 word lists (--words), and none is given"},
    };
    for (const auto &[pattern, message] : wrong) {
        result = Vfsunpack({"guess", dir / "missing.vfs", "--template", pattern});
        EXPECT_EQ(result.status, 2) << pattern;
        EXPECT_EQ(result.err,
                  "vfsunpack: " + message + "\n" + cli::CommandUsage("guess") + "Try 'vfsunpack guess --help'\n");
        EXPECT_EQ(result.out, "");
    }
}

TEST_F(CliSearchTest, GuessTriesTheLastCandidateOfTheTemplateAndOfEachPartOnOneThreadAndOnAll)
{
    // The only matches are the very last candidates: of a template that one block of candidates
    // holds, of one exactly as long as a block, of one whose last block is short, and of each share
    // of --part, which must find its own last candidate and nothing of the others.
    struct Case {
        const char *pattern;
        std::uint64_t count;
        std::uint32_t parts;
        const char *format;  // of candidate i
    };
    const Case cases[] = {
        {"bgm_{00..99}", 100, 1, "bgm_%02llu"},
        {"{00000..65535}", 65536, 1, "%05llu"},
        {"x{000000..199999}", 200000, 1, "x%06llu"},
        {"bgm_{00..99}", 100, 2, "bgm_%02llu"},
        {"bgm_{00..99}", 100, 3, "bgm_%02llu"},
        {"x{000000..199999}", 200000, 7, "x%06llu"},
    };
    const auto candidate = [](const Case &c, std::uint64_t i) {
        char text[32];
        std::snprintf(text, sizeof text, c.format, static_cast<unsigned long long>(i));
        return std::string(text);
    };
    for (const Case &c : cases) {
        VfsWriter writer;
        for (std::uint32_t part = 1; part <= c.parts; ++part)
            writer.add(candidate(c, ShareOf(c.count, part, c.parts).end - 1), "the last one");
        writer.writeTo(archive);
        for (std::uint32_t part = 1; part <= c.parts; ++part) {
            for (const char *jobs : {"1", ""}) {
                std::vector<std::string> args = {"guess", archive, "--names", names, "--template", c.pattern};
                if (*jobs != '\0')
                    args.insert(args.end(), {"--jobs", jobs});
                if (c.parts > 1)
                    args.insert(args.end(), {"--part", std::to_string(part) + "/" + std::to_string(c.parts)});
                const std::string label = std::string(c.pattern) + " part " + std::to_string(part) + " on " +
                                          (*jobs != '\0' ? "1 thread" : "all");
                const ProcessResult result = Vfsunpack(args);
                EXPECT_EQ(result.status, 0) << label << ": " << result.err;
                EXPECT_EQ(result.out, candidate(c, ShareOf(c.count, part, c.parts).end - 1) + "\n") << label;
            }
        }
    }
    // The threads asked for are the threads told.
    const ProcessResult one = Vfsunpack({"guess", archive, "--names", names, "--template", "x", "--jobs", "1"});
    EXPECT_NE(one.err.find(", 1 thread"), std::string::npos) << one.err;
}

TEST_F(CliSearchTest, TheLibraryBesideTheProgramDecidesWhatGuessFinds)
{
    // One entry has the hash that a library folding case gives "Sounds/BGM_07.ogg", the other
    // FNV-1a's hash of "Sounds/BGM_42.ogg".
    VfsWriter writer;
    writer.add("sounds/bgm_07.ogg", "OggS").add("Sounds/BGM_42.ogg", "OggS");
    writer.writeTo(archive);
    const std::vector<std::string> guess = {"guess", archive, "--names", names,
                                            "--template", "Sounds/BGM_{00..99}.ogg"};

    // Our library: FNV-1a, and the built-in kernels stand in for it.
    ProcessResult result = Vfsunpack(guess);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Sounds/BGM_42.ogg\n");

    // A copy of the program beside the other library: its hashes decide, and it is told why the
    // run is slower.
    fs::create_directories(dir.path() / "bin");
    fs::copy_file(VFSUNPACK_PATH, dir.path() / "bin/vfsunpack");
    fs::copy_file(FOLDING_OXLIB_PATH, dir.path() / "bin" / fs::path(FOLDING_OXLIB_PATH).filename());
    result = testing::RunProcess(dir / "bin/vfsunpack", guess);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "Sounds/BGM_07.ogg\n");
    EXPECT_NE(result.err.find(cli::kSlowLibraryNote), std::string::npos) << result.err;
}

TEST_F(CliSearchTest, AHugeGuessIsToldAndStopsOnCtrlCWithItsFindsPrintedAndAddedAndItsPlaceTold)
{
    // 10^12 candidates: told, with the chance finds, started, and stopped; what was found before
    // stays printed and added to the list of --add-to, whole; the run tells the --skip that
    // resumes it. The first candidate names one entry; the last, never reached, the other. At
    // billions of candidates a second, other candidates may have their hashes by chance: a find
    // for the other, a collision for the first.
    VfsWriter writer;
    writer.add("000000000000", "first").add("999999999999", "last");
    writer.writeTo(archive);
    for (const auto &[signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        TempDir capture;
        WriteFile(capture.path() / "finds.list", "older\n");
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open((capture / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = ::open((capture / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(err, 2);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            testing::Exec(VFSUNPACK_PATH, {"guess", archive, "--names", names, "--template",
                                           "{000000..999999}{000000..999999}", "--add-to", capture / "finds.list"});
        }
        // Once its first find is printed, it runs; then it is stopped.
        const auto found = [&] {
            return fs::exists(capture / "out") && ReadFile(capture / "out").rfind("000000000000\n", 0) == 0;
        };
        for (int i = 0; i < 3000 && !found(); ++i)
            ::usleep(10000);
        ASSERT_EQ(::kill(pid, signal), 0);
        int waitStatus = 0;
        ::waitpid(pid, &waitStatus, 0);
        ASSERT_TRUE(WIFEXITED(waitStatus));
        EXPECT_EQ(WEXITSTATUS(waitStatus), status);
        const std::string err = ReadFile(capture / "err");
        const std::vector<std::string> told = [&] {
            std::vector<std::string> lines;
            std::istringstream in(err);
            for (std::string line; std::getline(in, line);) {
                if (line.rfind("vfsunpack: collision: ", 0) != 0)
                    lines.push_back(line);
            }
            return lines;
        }();
        ASSERT_EQ(told.size(), 3u) << err;
        EXPECT_EQ(told[0].rfind("vfsunpack: 1,000,000,000,000 candidates, 2 unknown hashes, ", 0), 0u) << err;
        EXPECT_EQ(told[0].substr(told[0].find(';')), "; chance finds expected: 2.00");
        EXPECT_EQ(told[1].rfind("vfsunpack: warning: 2.00 of the finds may be chance", 0), 0u) << err;
        const std::string resume = "; the same command with --skip ";
        ASSERT_NE(told[2].find(resume), std::string::npos) << err;
        EXPECT_EQ(told[2].rfind("vfsunpack: stopped after ", 0), 0u) << err;
        const std::uint64_t skip = std::stoull(told[2].substr(told[2].find(resume) + resume.size()));
        EXPECT_LT(skip, 1000000000000u);
        const std::string out = ReadFile(capture / "out");
        EXPECT_EQ(out.substr(0, 13), "000000000000\n");
        for (const std::string &line : Lines(out.substr(13)))
            EXPECT_TRUE(HashName(line) == HashName("999999999999") && line != "999999999999") << line;
        EXPECT_EQ(ReadFile(capture / "finds.list"), "older\n" + out);
    }
    // Resumed near its end, it finds the last candidate and not the first.
    const ProcessResult result = Vfsunpack({"guess", archive, "--names", names, "--template",
                                            "{000000..999999}{000000..999999}", "--skip", "999999999990"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "999999999999\n");
}

TEST(CliSearchUsageTest, EachCommandExplainsItself)
{
    struct Case {
        const char *command;
        cli::Command which;
    };
    const Case cases[] = {{"hash", cli::Command::Hash},       {"list", cli::Command::List},
                          {"extract", cli::Command::Extract}, {"unknown", cli::Command::Unknown},
                          {"match", cli::Command::Match},     {"guess", cli::Command::Guess},
                          {"scan", cli::Command::Scan},       {"recombine", cli::Command::Recombine}};
    for (const Case &c : cases) {
        const ProcessResult result = Vfsunpack({c.command, "--help"});
        EXPECT_EQ(result.status, 0) << c.command;
        EXPECT_EQ(result.out, cli::CommandHelp(c.which)) << c.command;
        EXPECT_EQ(result.out.rfind(std::string("Usage: vfsunpack ") + c.command + " ", 0), 0u) << c.command;
    }
    for (const std::vector<std::string> &args : {std::vector<std::string>{"scan", "a.vfs", "--min-length", "0"},
                                                 {"scan", "a.vfs", "--min-length", "x"},
                                                 {"guess", "a.vfs"},
                                                 {"match", "a.vfs", "--from", "-", "--names", "-"},
                                                 {"unknown", "a.vfs", "--out", "x"},
                                                 {"list", "a.vfs", "--unknown=yes"},
                                                 {"extract", "a.vfs", "--only"}}) {
        const ProcessResult result = Vfsunpack(args);
        EXPECT_EQ(result.status, 2) << args[0] << " " << args.back();
        EXPECT_NE(result.err.find(cli::CommandUsage(args[0]) + "Try 'vfsunpack " + args[0] + " --help'\n"),
                  std::string::npos)
            << result.err;
    }
}

}  // namespace
}  // namespace brimvale
