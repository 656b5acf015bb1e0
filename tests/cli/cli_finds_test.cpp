// vfsunpack end to end on finds across several archives, cut into shares, weighed against chance
// and added to a names list.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "arguments.h"
#include "candidate_share.h"
#include "chance_finds.h"
#include "find_report.h"
#include "hash_text.h"
#include "name_hash.h"
#include "names_appender.h"
#include "failure.h"
#include "platform.h"
#include "cli_support.h"
#include "support/installed_faults.h"

namespace brimvale {
namespace {

// Splits on '\n' alone. A final newline adds no empty line, a last line without one still counts,
// and empty text gives no lines. A '\r' stays part of its line, so CR LF output would show up in a
// comparison.
std::vector<std::string> LineList(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Comparing multisets ignores the order of the lines but not their number. A find printed twice
// still fails a test, while searches that print in another order do not.
std::multiset<std::string> Lines(const std::string &text)
{
    const std::vector<std::string> lines = LineList(text);
    return {lines.begin(), lines.end()};
}

// Gives the text form of a name's hash, which the tool prints in place of a name it doesn't know:
// either after "__Unknown/" or as a column of its own.
std::string HashOf(const std::string &name)
{
    return HashText(HashName(name));
}

// Two archives and one names list that knows one entry of each. Each archive has an entry of
// its own, both have one entry of the same hash, and each has the name the other's known entry
// would have in its own folder, which only recombine makes.
class CliManyArchivesTest : public ::testing::Test {
protected:
    // Each archive gets four entries, one of them known, so three stay unknown in each. As
    // shared/both.dat is in both, that makes five different unknown hashes, the number the search
    // tests expect.
    void SetUp() override
    {
        WriteFile(names, "sounds/bgm_03.ogg\nui/title.png\n");
        VfsWriter a;
        a.add("sounds/bgm_03.ogg", "OggS").add("ui/bgm_03.ogg", "OggS").add("shared/both.dat", "a's")
            .add("a/only.txt", "see shared/both.dat here");
        a.writeTo(archiveA);
        VfsWriter b;
        b.add("ui/title.png", "\x89PNG").add("sounds/title.png", "\x89PNG").add("shared/both.dat", "b's")
            .add("b/only.txt", "text");
        b.writeTo(archiveB);
    }

    // The paths below are built from dir in their initialisers. Members are initialised in order
    // of declaration, so dir has to stay first.
    TempDir dir;
    const std::string names = dir / "names.list";
    const std::string archiveA = dir / "a.vfs";
    const std::string archiveB = dir / "b.vfs";
};

TEST_F(CliManyArchivesTest, ListAndUnknownTellWhichArchiveAnEntryIsInAndTheCoverageOfEachAndAll)
{
    // Lines come archive by archive, and within one in the order the entries were added: 0 to 3
    // are archiveA's and 4 to 7 archiveB's.
    ProcessResult result = Vfsunpack({"list", archiveA, archiveB, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> lines = LineList(result.out);
    ASSERT_EQ(lines.size(), 8u) << result.out;
    EXPECT_EQ(lines[0], archiveA + "\tsounds/bgm_03.ogg\t00000038\t4");
    // The 14 is the length of "\tui/title.png\t": twelve characters of name and a tab on either
    // side. The columns after it are left unchecked here.
    EXPECT_EQ(lines[4].substr(0, archiveB.size() + 14), archiveB + "\tui/title.png\t");
    // The offset follows from the entries before it: data starts at 0x38 in an archive of four
    // entries, and the two PNG stubs take 4 bytes each, which gives 0x40. The size 3 is that of
    // "b's".
    EXPECT_EQ(lines[6], archiveB + "\t__Unknown/" + HashOf("shared/both.dat") + "\t00000040\t3");

    result = Vfsunpack({"list", archiveA, archiveB, "--names", names, "--json", "--unknown"});
    EXPECT_NE(result.out.find("{\"archive\": \"" + archiveB + "\", \"name\": \"__Unknown/" + HashOf("b/only.txt")),
              std::string::npos)
        << result.out;
    // ui/title.png is dropped because it is known. sounds/title.png is listed, but only by its
    // hash, so neither can bring this text into the output.
    EXPECT_EQ(result.out.find("title.png"), std::string::npos);

    result = Vfsunpack({"unknown", archiveA, archiveB, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    lines = LineList(result.out);
    // The hash both archives hold takes a line under each, so there are six lines for five hashes.
    // The summary counts it once: 8 entries become 7, and 2 of 7 is 28.57%, which is cut to 28.5
    // and not rounded.
    ASSERT_EQ(lines.size(), 6u) << result.out;
    // rfind with position 0 can only match at the very start, so comparing its result with 0 is a
    // test for a prefix. The same form is used throughout these tests.
    EXPECT_EQ(lines[0].rfind(archiveA + "\t" + HashOf("ui/bgm_03.ogg") + "\t", 0), 0u);
    EXPECT_EQ(lines[5].rfind(archiveB + "\t" + HashOf("b/only.txt") + "\t", 0), 0u);
    // The hash both hold is counted once among all.
    EXPECT_EQ(result.err, archiveA + ": 1 of 4 entries named (25.0%), 3 unknown hashes\n" + archiveB +
                              ": 1 of 4 entries named (25.0%), 3 unknown hashes\n"
                              "all archives: 2 of 7 entries named (28.5%), 5 unknown hashes\n");
    result = Vfsunpack({"unknown", archiveA, archiveB, "--names", names, "--json"});
    EXPECT_NE(result.out.find("{\"archive\": \"" + archiveA + "\", \"name\": \"__Unknown/"), std::string::npos);

    // One archive alone is listed as before: no archive column, one coverage line.
    result = Vfsunpack({"unknown", archiveA, "--names", names});
    EXPECT_EQ(result.out.find(archiveA), std::string::npos);
    EXPECT_EQ(result.err, "1 of 4 entries named (25.0%), 3 unknown hashes\n");
}

TEST_F(CliManyArchivesTest, EverySearchLooksForTheUnknownHashesOfAllArchivesAtOnce)
{
    // A name whose entry is in both archives is found, and printed, once.
    ProcessResult result = Vfsunpack({"match", archiveA, archiveB, "--names", names, "shared/both.dat", "a/only.txt",
                                      "b/only.txt", "shared/both.dat"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The finds come in the order the candidates were given. The repeated shared/both.dat is one
    // of the 4 candidates counted in the message below but gives no second line.
    EXPECT_EQ(result.out, "shared/both.dat\na/only.txt\nb/only.txt\n");
    EXPECT_EQ(result.err.rfind("vfsunpack: 4 candidates, 5 unknown hashes in 2 archives; chance finds expected: ", 0),
              0u)
        << result.err;
    result = Vfsunpack({"match", archiveA, archiveB, "--names", names, "--json", "shared/both.dat", "b/only.txt"});
    EXPECT_NE(result.out.find("\"name\": \"shared/both.dat\", \"hash\": " + std::to_string(HashName("shared/both.dat")) +
                              ", \"method\": \"match\", \"chance\": "),
              std::string::npos)
        << result.out;
    // The "archives" array names every given archive that has an entry of the found hash: both for
    // shared/both.dat, and archiveB alone for b/only.txt.
    EXPECT_NE(result.out.find("\"archives\": [\"" + archiveA + "\", \"" + archiveB + "\"]}"), std::string::npos);
    EXPECT_NE(result.out.find("\"archives\": [\"" + archiveB + "\"]}"), std::string::npos);

    // The range {a..b} makes just a/only.txt and b/only.txt. Each is in a different archive, so
    // both are found only if the hashes of the two archives are searched together.
    result = Vfsunpack({"guess", archiveA, archiveB, "--names", names, "--template", "{a..b}/only.txt"});
    EXPECT_EQ(Lines(result.out), (std::multiset<std::string>{"a/only.txt", "b/only.txt"}));
    EXPECT_EQ(result.err.rfind("vfsunpack: 2 candidates, 5 unknown hashes in 2 archives, ", 0), 0u) << result.err;

    // The known names give the folders sounds and ui, the base names bgm_03 and title, and the
    // extensions ogg and png: 2 * 2 * 2 = 8 candidates. Both finds need a folder known from one
    // archive and a base name known from the other.
    result = Vfsunpack({"recombine", archiveA, archiveB, "--names", names});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Lines(result.out), (std::multiset<std::string>{"ui/bgm_03.ogg", "sounds/title.png"}));
    EXPECT_EQ(result.err.rfind("vfsunpack: 2 folders, 2 base names, 2 extensions: 8 candidates, 5 unknown hashes in "
                               "2 archives, ",
                               0),
              0u)
        << result.err;

    // scan says in which archive's entry a name was found.
    result = Vfsunpack({"scan", archiveA, archiveB, "--names", names});
    // The name stands in the text of a/only.txt, "see shared/both.dat here". That entry is itself
    // unknown, so the third column gives it by its hash.
    EXPECT_EQ(result.out, "shared/both.dat\t" + archiveA + "\t__Unknown/" + HashOf("a/only.txt") + "\n");
    result = Vfsunpack({"scan", archiveA, archiveB, "--names", names, "--json"});
    // Two different things are told here: "archives" lists where entries of the found hash are,
    // while "archive" and "entry" say where the text of the name was read.
    EXPECT_NE(result.out.find("\"method\": \"scan\", \"archives\": [\"" + archiveA + "\", \"" + archiveB +
                              "\"], \"archive\": \"" + archiveA + "\", \"entry\": "),
              std::string::npos)
        << result.out;
    // Guess and match report a chance figure with their finds, but scan takes its names from the
    // archives' own data and must not print one.
    EXPECT_EQ(result.out.find("chance"), std::string::npos);
}

TEST_F(CliManyArchivesTest, ARefusedArchiveAmongSeveralIsNamedBeforeAnythingIsRead)
{
    WriteFile(dir.path() / "bad.vfs", "not an archive");
    for (const char *command : {"list", "unknown", "scan", "recombine", "match"}) {
        // The bad archive stands between two good ones. Empty output therefore shows that nothing
        // is reported for the first one before all of them have been opened.
        const ProcessResult result = Vfsunpack({command, archiveA, dir / "bad.vfs", archiveB, "--names", "-"});
        EXPECT_EQ(result.status, 1) << command;
        EXPECT_EQ(result.out, "") << command;
        EXPECT_EQ(result.err, "vfsunpack: Invalid VFS archive! \"" + (dir / "bad.vfs") + "\"\n") << command;
    }
    // extract takes a single archive, so a second one is a wrong command line and ends with status
    // 2. The refused archives above end with status 1, as a run that failed.
    const ProcessResult result = Vfsunpack({"extract", archiveA, archiveB});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("vfsunpack: unexpected argument '" + archiveB + "'\n", 0), 0u) << result.err;
}

TEST(CliNamesListsTest, ListsAreReadInOrderAndAnEarlierLineWinsForAHash)
{
    // "costarring" and "liquid" share their hash.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    TempDir dir;
    // The entry is added as "liquid", but what the listing shows for it depends only on which of
    // the two names with that hash is read first.
    VfsWriter writer;
    writer.add("liquid", "x").add("second.bin", "y").add("none", "z");
    writer.writeTo(dir / "data.vfs");
    WriteFile(dir.path() / "first.list", "costarring\n");
    WriteFile(dir.path() / "second.list", "liquid\nsecond.bin\n");
    ProcessResult result =
        Vfsunpack({"list", dir / "data.vfs", "--names", dir / "first.list", "--names", dir / "second.list"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The lines show the offset and then the size: the one byte of the first entry is at 0x2C, so
    // the second starts at 0x2D.
    EXPECT_EQ(LineList(result.out)[0], "costarring\t0000002C\t1");
    EXPECT_EQ(LineList(result.out)[1], "second.bin\t0000002D\t1");
    result = Vfsunpack({"list", dir / "data.vfs", "--names", dir / "second.list", "--names", dir / "first.list"});
    // With the lists swapped, the same entry takes its other name. Order decides, and not which
    // name the entry was written with.
    EXPECT_EQ(LineList(result.out)[0], "liquid\t0000002C\t1");

    // The same for a search, one list from standard input, and a NUL ending one of them early.
    WriteFile(dir.path() / "nul.list", std::string("none\0second.bin\n", 16));
    // The shell takes the program's path as "$0" and the arguments as "$@", so paths need no
    // quoting inside the script. The pipe gives the program "costarring" on its standard input for
    // the names list "-".
    result = testing::RunProcess("/bin/sh", {"-c", "printf 'costarring\\n' | \"$0\" \"$@\"", VFSUNPACK_PATH, "unknown",
                                             dir / "data.vfs", "--names", "-", "--names", dir / "nul.list"});
    // Nine characters are the eight digits of the hash and a tab. second.bin is still unknown
    // because it follows the NUL in nul.list, while "none" before it was read and counts as that
    // list's one name.
    EXPECT_EQ(result.out.substr(0, 9), HashOf("second.bin") + "\t");
    EXPECT_EQ(result.err, "vfsunpack: warning: the names list " + (dir / "nul.list") +
                              " ends at a NUL byte on line 1; the lines after it are ignored.\n"
                              "2 of 3 entries named (66.6%), 1 unknown hash; names: 1 name from standard input, "
                              "1 from \"" + (dir / "nul.list") + "\"\n");
    // A list that cannot be opened fails the whole run, even though the one before it is good.
    result = Vfsunpack({"list", dir / "data.vfs", "--names", dir / "first.list", "--names", dir / "missing.list"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Cannot open file \"" + (dir / "missing.list") + "\""), std::string::npos);
}

// An archive whose entries are named by some of the candidates of "n{0000..9999}", the first
// and the last among them, and on both sides of where shares meet.
class CliSharesTest : public ::testing::Test {
protected:
    // The multiples of 37 spread finds over the whole range, from 0 to 9990. The names list is
    // empty, so all entries are unknown and every find of a run is to be expected.
    void SetUp() override
    {
        for (std::uint64_t i = 0; i < 10000; i += 37)
            indexes.insert(i);
        // Shares of a third meet at 3333 and 6666, and halves at 5000. With entries on both sides
        // of these points and at the ends, a share that is off by one loses or repeats a find.
        for (const std::uint64_t i : {1ull, 2ull, 3332ull, 3333ull, 3334ull, 4999ull, 5000ull, 6665ull, 6666ull, 6667ull, 9998ull, 9999ull})
            indexes.insert(i);
        VfsWriter writer;
        for (const std::uint64_t i : indexes)
            writer.add(nameOf(i), "x");
        // The template cannot make this name. It isn't in indexes either, so finding it would fail
        // every comparison.
        writer.add("not/made/by/it", "y");
        writer.writeTo(archive);
        WriteFile(names, "");
    }

    // Pads as the template does: 37 becomes "n0037" and 9999 "n9999". The min keeps the unsigned
    // subtraction from wrapping if an index has more than four digits.
    static std::string nameOf(std::uint64_t index)
    {
        std::string digits = std::to_string(index);
        return "n" + std::string(4 - std::min<std::size_t>(4, digits.size()), '0') + digits;
    }
    // The range is half open, first included and end not, so neighbouring shares have no index in
    // common. An empty range such as {0, 0} gives no names.
    std::multiset<std::string> namesIn(CandidateRange range) const
    {
        std::multiset<std::string> expected;
        for (const std::uint64_t i : indexes) {
            if (i >= range.first && i < range.end)
                expected.insert(nameOf(i));
        }
        return expected;
    }
    ProcessResult guess(std::vector<std::string> more) const
    {
        std::vector<std::string> args = {"guess", archive, "--names", names, "--template", "n{0000..9999}"};
        args.insert(args.end(), more.begin(), more.end());
        return Vfsunpack(args);
    }

    TempDir dir;
    const std::string archive = dir / "data.vfs";
    const std::string names = dir / "names.list";
    // A set, so that an index both loops of SetUp might insert is still written to the archive as
    // one entry.
    std::set<std::uint64_t> indexes;
};

TEST_F(CliSharesTest, TheFindsOfThePartsTogetherAreThoseOfTheWholeRunEachOnce)
{
    // This run without shares is the measure for all that follow, so it is checked with ASSERT
    // against the expected names first.
    const ProcessResult whole = guess({});
    ASSERT_EQ(whole.status, 0) << whole.err;
    ASSERT_EQ(Lines(whole.out), namesIn({0, 10000}));
    for (const std::uint32_t parts : {1u, 2u, 3u, 7u}) {
        std::multiset<std::string> together;
        for (std::uint32_t k = 1; k <= parts; ++k) {
            const std::string part = std::to_string(k) + "/" + std::to_string(parts);
            const ProcessResult result = guess({"--part", part});
            EXPECT_EQ(result.status, 0) << part << result.err;
            // The expected range comes from ShareOf, so this only checks that the command line
            // picks the same share. That shares leave no gap and do not overlap is shown by
            // joining the finds below.
            const CandidateRange share = ShareOf(10000, k, parts);
            EXPECT_EQ(Lines(result.out), namesIn(share)) << part;
            // For part 1/3 the message starts "3,333 candidates of 10,000 (part 1/3), ": the size
            // of the share first, then that of the whole template.
            EXPECT_EQ(result.err.rfind("vfsunpack: " + cli::Grouped(share.count()) + " candidates of 10,000 (part " +
                                           part + "), ",
                                       0),
                      0u)
                << result.err;
            // Merging into a multiset keeps equal names apart, so a find printed by two parts
            // would be there twice and differ from the whole run.
            together.merge(Lines(result.out));
        }
        EXPECT_EQ(together, Lines(whole.out)) << parts << " parts";
    }
}

TEST_F(CliSharesTest, ASkipLeavesOutTheFirstCandidatesOfTheShareAndMayReachItsEnd)
{
    struct Case {
        std::optional<std::string> part;
        std::uint64_t skip;
        // The candidates left after both options: the skip is counted from the start of the share
        // and not from that of the template.
        CandidateRange tried;
    };
    // Part 2/3 is [3333, 6666), so skipping 1 leaves [3334, 6666) and skipping 3332 leaves only
    // 6665. Part 3/3 starts at 6666 and has one more candidate, so skipping 3333 leaves only 9999.
    // Skipping all 10000 is a run that tries nothing and still succeeds.
    const Case cases[] = {
        {std::nullopt, 0, {0, 10000}},    {std::nullopt, 1, {1, 10000}},     {std::nullopt, 9999, {9999, 10000}},
        {std::nullopt, 10000, {0, 0}},    {"2/3", 1, {3334, 6666}},          {"2/3", 3332, {6665, 6666}},
        {"3/3", 3333, {9999, 10000}},     {"1/3", 2, {2, 3333}},
    };
    for (const Case &c : cases) {
        std::vector<std::string> more = {"--skip", std::to_string(c.skip)};
        // Without a part the option is left out altogether, which also covers a skip on the whole
        // template.
        if (c.part)
            more.insert(more.end(), {"--part", *c.part});
        const ProcessResult result = guess(more);
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(Lines(result.out), namesIn(c.tried)) << c.part.value_or("") << " skip " << c.skip;
    }
    // Beyond the share: a wrong command line, told with the share's size.
    const ProcessResult result = guess({"--part", "2/3", "--skip", "3334"});
    // Part 2/3 has 3333 candidates, so 3334 is the smallest skip that goes beyond it. It ends with
    // status 2, as wrong usage.
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("vfsunpack: --skip 3334 is beyond the 3,333 candidates of the run\n", 0), 0u)
        << result.err;
}

TEST(CliChanceTest, TheChanceFindsAreToldBeforeTheRunAndMaxChanceRefusesAboveIt)
{
    TempDir dir;
    VfsWriter writer;
    // Only the first two entries count against chance, since "known" is in the names list.
    writer.add("a0000000042", "x").add("b0000000042", "y").add("known", "z");
    writer.writeTo(dir / "data.vfs");
    WriteFile(dir.path() / "names.list", "known\n");
    // Two letters times 10^10 numbers make 20,000,000,000 candidates. The run that would try them
    // all must be refused before it starts, or this test would take far too long.
    const std::vector<std::string> base = {"guess", dir / "data.vfs", "--names", dir / "names.list", "--template",
                                           "{a..b}{0000000000..9999999999}"};
    const auto with = [&base](std::vector<std::string> more) {
        std::vector<std::string> args = base;
        args.insert(args.end(), more.begin(), more.end());
        return Vfsunpack(args);
    };
    // 2 * 10^10 candidates against 2 unknown hashes: both are expected to be hit by chance.
    const std::string chance = cli::ChanceText(ExpectedChanceFinds(20000000000ull, 1, 2));
    // Hashes have 32 bits. Trying 2 * 10^10 candidates misses a given one with a chance of about
    // e^-4.66, or 0.0095, so of two hashes 1.98 are expected to be hit. The figure nears 2 but
    // cannot pass it.
    ASSERT_EQ(chance, "1.98");
    // A limit of 1.5 is below 1.98, so the run ends with status 1 and prints nothing on standard
    // output. --add-to is given to show that its list isn't made either.
    ProcessResult result = with({"--max-chance", "1.5", "--add-to", dir / "finds.list"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    // hardware_concurrency may return 0 when the number is not known, while a run needs at least
    // one thread, hence the max.
    EXPECT_EQ(result.err, "vfsunpack: 20,000,000,000 candidates, 2 unknown hashes, " +
                              std::to_string(std::max(1u, std::thread::hardware_concurrency())) +
                              " threads; chance finds expected: 1.98\n"
                              "vfsunpack: 1.98 finds are expected by chance, more than --max-chance 1.5 allows; "
                              "fewer candidates, or a --part of them, expect fewer.\n");
    EXPECT_FALSE(fs::exists(dir.path() / "finds.list"));  // refused before anything is made

    // A share of it expects fewer, and is let through; its finds say how they came.
    result = with({"--max-chance", "0.001", "--part", "1/200000", "--json"});
    // A part of 1/200000 has 100,000 candidates, a0000000000 to a0000099999, and a0000000042 is
    // one of them. About 0.00005 finds are expected by chance, well below the limit of 0.001.
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string shareChance = cli::ChanceText(ExpectedChanceFinds(100000, 1, 2));
    EXPECT_NE(result.err.find("100,000 candidates of 20,000,000,000 (part 1/200000), 2 unknown hashes, "),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("; chance finds expected: " + shareChance + "\n"), std::string::npos);
    EXPECT_EQ(result.err.find("warning"), std::string::npos);
    EXPECT_EQ(result.out.substr(0, 2), "[\n");
    char exact[32];
    // The JSON output gives the number itself with six significant digits, while the message on
    // standard error uses the shorter wording of ChanceText.
    std::snprintf(exact, sizeof exact, "%.6g", ExpectedChanceFinds(100000, 1, 2));
    // Checks the expected value apart from the program's output: 100,000 candidates times 2 hashes
    // over 2^32 is about 4.66e-05.
    ASSERT_EQ(std::string(exact).substr(0, 4), "4.65");
    EXPECT_NE(result.out.find("{\"name\": \"a0000000042\", \"hash\": " + std::to_string(HashName("a0000000042")) +
                              ", \"method\": \"guess\", \"template\": \"{a..b}{0000000000..9999999999}\", "
                              "\"chance\": " + exact + "}"),
              std::string::npos)
        << result.out;
    // Together with the "[\n" at the start, this shows that the array is closed after the last
    // find.
    EXPECT_EQ(result.out.substr(result.out.size() - 3), "\n]\n");

    // match tells it when it can count its candidates; those of a pipe it cannot.
    WriteFile(dir.path() / "candidates", "a0000000042\nnothing\n");
    result = Vfsunpack({"match", dir / "data.vfs", "--names", dir / "names.list", "--from", dir / "candidates",
                        "b0000000042", "--variants"});
    EXPECT_EQ(Lines(result.out), (std::multiset<std::string>{"a0000000042", "b0000000042"}));
    // The 3 candidates are the two lines of the file and the one given as an argument. The forms
    // made by --variants are not in that count but are told beside it.
    EXPECT_EQ(result.err, "vfsunpack: 3 candidates in up to 6 forms each, 2 unknown hashes; chance finds expected: "
                          "less than 0.01\n");
    const std::string piped = "printf 'a0000000042\\n' | \"$0\" \"$@\"";
    result = testing::RunProcess("/bin/sh", {"-c", piped, VFSUNPACK_PATH, "match", dir / "data.vfs", "--names",
                                             dir / "names.list", "--from", "-"});
    EXPECT_EQ(result.out, "a0000000042\n");
    // The number of lines in a pipe isn't known ahead, so no chance message is printed, and the
    // find still comes out.
    EXPECT_EQ(result.err, "");
    result = testing::RunProcess("/bin/sh", {"-c", piped, VFSUNPACK_PATH, "match", dir / "data.vfs", "--names",
                                             dir / "names.list", "--from", "-", "--max-chance", "1"});
    // With a limit set, not knowing the chance is an error: going on would mean ignoring
    // --max-chance.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vfsunpack: --max-chance needs candidates that can be counted ahead, and those of a pipe "
                          "cannot be.\n");
}

// --add-to: what the list holds after a run, and after runs that fail or run at the same time.
class CliAddToTest : public ::testing::Test {
protected:
    // One known entry and three that the template bgm_{00..99} can make, so a run of guess has
    // exactly three finds.
    void SetUp() override
    {
        WriteFile(names, "known\n");
        VfsWriter writer;
        writer.add("known", "k").add("bgm_03", "a").add("bgm_07", "b").add("bgm_11", "c");
        writer.writeTo(archive);
    }

    // Passes the list as --add-to but not as --names. What earlier runs added is therefore still
    // unknown to the next one and is found and printed again.
    ProcessResult guess(std::vector<std::string> more = {}) const
    {
        std::vector<std::string> args = {"guess", archive, "--names", names, "--template", "bgm_{00..99}",
                                         "--add-to", list};
        args.insert(args.end(), more.begin(), more.end());
        return Vfsunpack(args);
    }

    TempDir dir;
    const std::string names = dir / "names.list";
    const std::string archive = dir / "data.vfs";
    const std::string list = dir / "finds.list";
};

TEST_F(CliAddToTest, FindsNotYetInTheListAreAppendedOnceAsWholeLinesAndStillPrinted)
{
    // A list with Windows line ends whose last line has none, and one of the finds already.
    WriteFile(list, "older\r\nbgm_07\r\nlast");
    ProcessResult result = guess();
    EXPECT_EQ(result.status, 0) << result.err;
    // All three are printed, including bgm_07, which the list has already. Being in the list only
    // keeps a name from being added.
    EXPECT_EQ(Lines(result.out), (std::multiset<std::string>{"bgm_03", "bgm_07", "bgm_11"}));
    // The CR of "bgm_07\r\n" doesn't hide that the name is there. The open last line is ended
    // first, so that "last" and "bgm_03" do not become one name, and as it had no CR LF, the new
    // lines end with LF.
    EXPECT_EQ(ReadFile(list), "older\r\nbgm_07\r\nlast\nbgm_03\nbgm_11\n");
    // Again: everything is in it already.
    result = guess();
    EXPECT_EQ(Lines(result.out).size(), 3u);
    EXPECT_EQ(ReadFile(list), "older\r\nbgm_07\r\nlast\nbgm_03\nbgm_11\n");

    // A list that ends with CR LF gets CR LF; a missing one is made; every search command adds.
    WriteFile(list, "older\r\n");
    result = Vfsunpack({"match", archive, "--names", names, "bgm_11", "--add-to", list});
    EXPECT_EQ(result.out, "bgm_11\n");
    EXPECT_EQ(ReadFile(list), "older\r\nbgm_11\r\n");
    VfsWriter scanned;
    scanned.add("script.lua", "play(\"bgm_03\")").add("bgm_03", "a");
    scanned.writeTo(dir / "scanned.vfs");
    // With /dev/null as names list nothing is known, so script.lua is shown by its hash. bgm_03
    // has exactly six characters, so a minimum length of 6 must still let it through.
    result = Vfsunpack({"scan", dir / "scanned.vfs", "--names", "/dev/null", "--min-length", "6", "--add-to",
                        dir / "new.list"});
    EXPECT_EQ(result.out, "bgm_03\t__Unknown/" + HashOf("script.lua") + "\n");
    EXPECT_EQ(ReadFile(dir.path() / "new.list"), "bgm_03\n");
    // recombine takes the finds so far when their list is given too: bgm_03 goes into x/.
    VfsWriter recombined;
    recombined.add("x/known", "a").add("x/bgm_03", "b");
    recombined.writeTo(dir / "recombined.vfs");
    WriteFile(dir.path() / "x.list", "x/known\n");
    // The only known name is x/known, which gives the folder x but not the base name bgm_03, so
    // nothing can be found.
    result = Vfsunpack({"recombine", dir / "recombined.vfs", "--names", dir / "x.list", "--add-to", list});
    EXPECT_EQ(result.out, "");
    // new.list now gives the base name bgm_03, left there by the scan above. Put into the folder x
    // it makes the missing entry's name.
    result = Vfsunpack({"recombine", dir / "recombined.vfs", "--names", dir / "x.list", "--names", dir / "new.list",
                        "--add-to", list});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "x/bgm_03\n");
    EXPECT_EQ(ReadFile(list), "older\r\nbgm_11\r\nx/bgm_03\r\n");
}

TEST_F(CliAddToTest, RunsThatAddToOneListAtOnceLoseNoLine)
{
    // 400 finds, made by two shares of one template running at the same time.
    VfsWriter writer;
    // Steps of 25 up to 9975 make 400 names, 200 for each half of the template.
    for (int i = 0; i < 10000; i += 25) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d", i);
        writer.add(name, "x");
    }
    // Replaces the archive that SetUp wrote.
    writer.writeTo(archive);
    WriteFile(list, "first line\n");
    pid_t children[2];
    // Both children are started before either is waited for. Waiting inside this loop would run
    // them one after the other and test nothing.
    for (int k = 0; k < 2; ++k) {
        children[k] = ::fork();
        if (children[k] == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            // Parts are counted from 1, so the children with k of 0 and 1 take 1/2 and 2/2.
            testing::Exec(VFSUNPACK_PATH, {"guess", archive, "--names", names, "--template", "f{0000..9999}",
                                           "--part", std::to_string(k + 1) + "/2", "--add-to", list});
        }
    }
    for (const pid_t child : children) {
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadFile(list);
    ASSERT_EQ(text.back(), '\n');
    const std::multiset<std::string> lines = Lines(text);
    // 400 finds and the line that was there. The multiset shows that none is lost, the set below
    // that none is doubled, and lines run into each other would change the counts too.
    EXPECT_EQ(lines.size(), 401u);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()).size(), 401u);
    EXPECT_EQ(lines.count("first line"), 1u);
    // The last find, 399 * 25 = 9975, comes from the second share.
    EXPECT_EQ(lines.count("f9975"), 1u);
}

TEST_F(CliAddToTest, AListThatCannotTakeFindsIsRefusedBeforeTheRunAndLeftAsItWas)
{
    // Kept to show at the end that giving the archive as --add-to has not changed a byte of it.
    const std::string archiveBytes = ReadFile(archive);
    // Opening a FIFO for writing can wait for a reader without end. The run has to come back with
    // an error and not hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0666), 0);
    fs::create_directory(dir.path() / "folder");
    WriteFile(dir.path() / "nul.list", std::string("a\nb\0c\n", 6));
    struct Case {
        std::string target;
        std::string error;
    };
    const Case cases[] = {
        {archive, "vfsunpack: --add-to \"" + archive + "\" is one of the archives, which are never written.\n"},
        {dir / "nul.list", "vfsunpack: --add-to \"" + (dir / "nul.list") +
                               "\" ends at a NUL byte on line 2: lines added after it would never be read.\n"},
        {dir / "fifo", "vfsunpack: Cannot open file \"" + (dir / "fifo") + "\". Operation not supported.\n"},
        {dir / "folder", "vfsunpack: Cannot open file \"" + (dir / "folder") + "\". Is a directory.\n"},
    };
    for (const Case &c : cases) {
        const ProcessResult result = Vfsunpack({"guess", archive, "--names", names, "--template", "bgm_{00..99}",
                                                "--add-to", c.target});
        EXPECT_EQ(result.status, 1) << c.target;
        EXPECT_EQ(result.out, "") << c.target;
        // The first line of standard error is the message with the number of candidates, so the
        // comparison starts after it. Without any newline, npos + 1 is 0 and the whole text is
        // compared.
        EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), c.error) << c.target;
    }
    EXPECT_EQ(ReadFile(archive), archiveBytes);
    EXPECT_EQ(ReadFile(dir.path() / "nul.list"), std::string("a\nb\0c\n", 6));
    // Standard output takes the finds anyway.
    const ProcessResult result = guess({"--add-to", "-"});
    // That "-" is no list can be told from the command line alone, so it ends with status 2. The
    // targets above had to be looked at first and end with status 1.
    EXPECT_EQ(result.status, 2);
}

TEST_F(CliAddToTest, AFullDiskEndsTheRunWithTheListAsItWasAndTheFindPrinted)
{
    // The limit on a file's size stands in for a full disk: a write past it fails (EFBIG). The
    // program's output goes through pipes, which the limit does not touch.
    const std::string before = "older\nlines\n";
    WriteFile(list, before);
    int out[2], err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    const pid_t pid = ::fork();
    // The limit and the ignored signal are set in the child only, so the test itself can still
    // write its files. SIGXFSZ would by default kill the process at the limit. Ignored, which exec
    // keeps, it leaves write to fail with an error the program can report.
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::signal(SIGXFSZ, SIG_IGN);
        // The list has 12 bytes and the limit is 15, so 3 of the 7 bytes of "bgm_03\n" fit. The
        // run must take these back as well, not just report the error.
        const rlimit limit{before.size() + 3, before.size() + 3};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        testing::Exec(VFSUNPACK_PATH, {"match", archive, "--names", names, "bgm_03", "bgm_11", "--add-to", list});
    }
    ::close(out[1]);
    ::close(err[1]);
    // Reads until end of file, which comes only once every write end of the pipe is closed. That
    // is why the parent closes its own copies before this.
    const auto drain = [](int from) {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(from, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(from);
        return text;
    };
    // Both pipes are read before waitpid, since a child that blocks on a full pipe would never
    // exit.
    const std::string printed = drain(out[0]);
    const std::string told = drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadFile(list), before);
    // The find is printed although it could not be added, so it isn't lost. bgm_11 is missing
    // because the run ends at the first failure.
    EXPECT_EQ(printed, "bgm_03\n");
    EXPECT_NE(told.find("vfsunpack: Stream write error: \"bgm_03\" could not be added to \"" + list + "\"\n"),
              std::string::npos)
        << told;
}

// A write the disk takes only in part, at every length: the list is cut back to what it held.
class ShortWrites : public platform::IoFaults {
public:
    explicit ShortWrites(std::size_t allowed) : m_allowed(allowed) {}
    // Caps each single write and keeps no total: with 3 allowed, a write of 7 bytes takes 3.
    // Nothing is reported as an error here; the caller sees only the smaller count.
    std::size_t allowWrite(std::size_t count) override { return std::min(count, m_allowed); }

private:
    std::size_t m_allowed;
};

TEST(NamesAppenderTest, AWriteCutShortLeavesTheListAsItWas)
{
    TempDir dir;
    const std::string path = dir / "finds.list";
    const std::vector<std::uint32_t> hashes = {HashName("bgm_03"), HashName("old")};
    // Three states of a list: ended by a newline and already holding "old", with an open last
    // line, and empty. They differ in whether a newline has to come first and in whether "old" is
    // added.
    for (const std::string &before : {std::string("old\n"), std::string("no line end"), std::string()}) {
        // "bgm_03\n" has 7 bytes, so 0 to 6 are all the lengths at which its write can be cut
        // short.
        for (std::size_t allowed = 0; allowed < 7; ++allowed) {
            WriteFile(path, before);
            cli::NamesAppender appender(path, hashes, {});
            ShortWrites faults(allowed);
            {
                // The faults are in place only within this block. The appends after it need whole
                // writes again.
                const testing::InstalledFaults installed(faults);
                try {
                    appender.append("bgm_03");
                    // Reached only if append returned although its write was cut short.
                    ADD_FAILURE() << "appended with " << allowed << " bytes";
                } catch (const Failure &failure) {
                    EXPECT_EQ(failure.kind(), FailureKind::StreamWrite);
                }
            }
            EXPECT_EQ(ReadFile(path), before) << allowed;
            // The same appender is used again after the failure: it must not have noted bgm_03 as
            // added, or the name would now be left out of the list.
            EXPECT_TRUE(appender.append("bgm_03"));
            EXPECT_TRUE(appender.append("old"));  // in the list already, or just added
            // A second append of the same name also returns true but writes nothing, as the
            // expected text has bgm_03 once.
            EXPECT_TRUE(appender.append("bgm_03"));
            // For "no line end" the result is "no line end\nbgm_03\nold\n". For an empty list no
            // newline comes first, since there is no line to end.
            const std::string separator = before.empty() || before.back() == '\n' ? "" : "\n";
            const std::string added = before == "old\n" ? "bgm_03\n" : "bgm_03\nold\n";
            EXPECT_EQ(ReadFile(path), before + separator + added) << allowed;
        }
    }
    // A name that cannot be a line is refused, not split.
    cli::NamesAppender appender(path, hashes, {});
    EXPECT_FALSE(appender.append("a\nb"));
    // The length 3 is given so that the view includes the NUL and the "b" after it. A plain
    // literal would end at "a", which is a good line.
    EXPECT_FALSE(appender.append(std::string_view("a\0b", 3)));
}

TEST(CliFindsUsageTest, WrongSharesSkipsChancesAndListsAreWrongCommandLines)
{
    const std::vector<std::string> guess = {"guess", "a.vfs", "--template", "x"};
    // Some values lie just outside a range: parts 0 and 4 of 3, and 4294967296, which is 2^32. The
    // long skip is above 2^64 - 1. inf and nan can be read as numbers but are no limit. Standard
    // input can be read only once, so two lists cannot both be "-".
    const std::vector<std::vector<std::string>> wrong = {
        {"--part", "0/3"},     {"--part", "4/3"},   {"--part", "3"},          {"--part", "1/0"},
        {"--part", "a/b"},     {"--part", "-1/2"},  {"--part", "1/4294967296"}, {"--skip", "-1"},
        {"--skip", "1.5"},     {"--skip", "99999999999999999999"},              {"--max-chance", "-1"},
        {"--max-chance", "x"}, {"--max-chance", "inf"}, {"--max-chance", "nan"}, {"--add-to", "-"},
        {"--names", "-", "--names", "-"},  {"--names", "-", "--words", "-"},    {"--part", ""},
    };
    for (const std::vector<std::string> &more : wrong) {
        std::vector<std::string> args = guess;
        args.insert(args.end(), more.begin(), more.end());
        // Calls the parser directly, without a process, so a.vfs need not exist for the error to
        // come.
        EXPECT_THROW(cli::ParseArguments(args), cli::UsageError) << more[0] << " " << more.back();
    }
    // Here each option is given to a command that doesn't take it, and the last case is a command
    // without its archive.
    for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
             {"match", "a.vfs", "--part", "1/2"},
             {"scan", "a.vfs", "--max-chance", "1"},
             {"recombine", "a.vfs", "--template", "x"},
             {"unknown", "a.vfs", "--add-to", "x"},
             {"recombine"}}) {
        EXPECT_THROW(cli::ParseArguments(args), cli::UsageError) << args[0] << " " << args.back();
    }
    // The skip is the largest 64-bit number. It parses, because whether it is beyond the run can
    // only be told once the candidates are counted.
    const cli::Arguments args = cli::ParseArguments({"guess", "a.vfs", "b.VFS", "--template", "x", "--part", "3/8",
                                                     "--skip", "18446744073709551615", "--max-chance", "0.5",
                                                     "--add-to", "f.list", "--words-from-names"});
    EXPECT_EQ(args.archives, (std::vector<std::string>{"a.vfs", "b.VFS"}));
    EXPECT_EQ(args.part, (cli::SearchPart{3, 8}));
    EXPECT_EQ(args.skip, UINT64_MAX);
    EXPECT_EQ(args.maxChance, 0.5);
    EXPECT_EQ(args.addTo, "f.list");
    EXPECT_TRUE(args.wordsFromNames);
    // match: the archives are the operands that end in .vfs, up to the first that does not.
    const cli::Arguments match = cli::ParseArguments({"match", "data", "b.vfs", "c.Vfs", "x.dds", "d.vfs"});
    // "data" doesn't end in .vfs but is still an archive, being the first operand. d.vfs does end
    // so and is a candidate all the same, because x.dds came before it.
    EXPECT_EQ(match.archives, (std::vector<std::string>{"data", "b.vfs", "c.Vfs"}));
    EXPECT_EQ(match.texts, (std::vector<std::string>{"x.dds", "d.vfs"}));

    // A template too long to count cannot be shared out.
    TempDir dir;
    VfsWriter writer;
    writer.add("x", "y");
    writer.writeTo(dir / "data.vfs");
    // Each range has 10^12 numbers, so together they make 10^24 candidates, far above 2^64, which
    // is about 1.8 * 10^19. Arguments like these parse; the error comes when the template is
    // counted.
    const ProcessResult result = Vfsunpack({"guess", dir / "data.vfs", "--names", "/dev/null", "--template",
                                            "{0..999999999999}{0..999999999999}", "--part", "1/2"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.rfind("vfsunpack: the template makes more than 2^64 candidates, too many to share out with "
                               "--part or --skip\n",
                               0),
              0u)
        << result.err;
}

TEST(CliWordsFromNamesTest, TheKnownNamesWordsAreTheFirstWordList)
{
    TempDir dir;
    VfsWriter writer;
    // The first name is the known one and the source of all words. The second can be made from its
    // words alone, and the third needs "grey" from another list.
    writer.add("textures/Stone_02-old.dds", "a").add("old/Stone.dds", "b").add("old/grey.dds", "c");
    writer.writeTo(dir / "data.vfs");
    WriteFile(dir.path() / "names.list", "textures/Stone_02-old.dds\n");
    WriteFile(dir.path() / "colours", "grey\nred\n");
    ProcessResult result = Vfsunpack({"guess", dir / "data.vfs", "--names", dir / "names.list", "--template",
                                      "{words}/{words}.dds", "--words-from-names"});
    EXPECT_EQ(result.status, 0) << result.err;
    // Both words come from textures/Stone_02-old.dds, which is split at '/', '_', '-' and '.'. The
    // case of "Stone" is kept, and 02 gives no word.
    EXPECT_EQ(result.out, "old/Stone.dds\n");
    // textures, Stone, old, dds: 16 candidates.
    EXPECT_EQ(result.err.rfind("vfsunpack: 16 candidates, ", 0), 0u) << result.err;
    // The names' words take the place of {words}, so the first --words file moves on to {words2}.
    result = Vfsunpack({"guess", dir / "data.vfs", "--names", dir / "names.list", "--template", "{words}/{words2}.dds",
                        "--words-from-names", "--words", dir / "colours"});
    EXPECT_EQ(result.out, "old/grey.dds\n");
    // Without it, {words2} names a list that is not there.
    result = Vfsunpack({"guess", dir / "data.vfs", "--template", "{words}/{words2}.dds", "--words", dir / "colours"});
    // Now the file of colours is {words} itself and there is no second list, which is a wrong
    // command line.
    EXPECT_EQ(result.status, 2);
}

}  // namespace
}  // namespace brimvale
