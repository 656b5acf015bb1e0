// The main window's steps on a recording stand-in of the window: what they show, in which order,
// and what is on disk and open at each moment.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "failure.h"
#include "main_steps.h"
#include "name_hash.h"
#include "entry_copy.h"
#include "platform.h"
#include "support/open_files.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::VfsWriter;
using testing::WriteFile;

// Writes down every call of the steps as one line, and lets a test look around at each call.
class RecordingView : public MainView {
public:
    void setCaption(const std::string &text) override { record("caption " + text); }
    void setPanelText(StatusPanel panel, const std::string &text) override
    {
        // The panel's enum value becomes part of the line, so renumbering StatusPanel changes the
        // expected logs. In them panel 0 holds the name count, panel 1 the current entry and panel
        // 2 the version.
        record("panel" + std::to_string(static_cast<int>(panel)) + " " + text);
    }
    void clearReport() override { record("clear"); }
    void addReportRow(const std::string &name, const std::string &offset, const std::string &size) override
    {
        record("row " + name + " | " + offset + " | " + size);
    }
    std::optional<std::string> runOpenDialog(const std::string &initialFolder) override
    {
        record("dialog " + initialFolder);
        // The answer stays set after a dialog, so a second run picks the same file unless the test
        // changes it. An empty optional stands for a cancelled dialog.
        return answer;
    }
    void showMessageBox(const std::string &text, const std::string &title, MessageIcon icon) override
    {
        record("box " + title + ": " + text + (icon == MessageIcon::Error ? " (error)" : " (information)"));
    }
    void setOpenEnabled(bool enabled) override { record(enabled ? "open on" : "open off"); }
    void processEvents() override
    {
        // The turn is recorded before the hook runs, so whatever a command chosen in that turn
        // records comes after it in the log.
        record("turn");
        if (duringTurn)
            duringTurn();
    }
    void endProgram() override { record("end"); }

    std::vector<std::string> log;
    // What the open dialog returns.
    std::optional<std::string> answer;
    // Runs inside a turn of the message loop, as a command chosen during a run would.
    std::function<void()> duringTurn;
    // Called with every line as it is recorded.
    std::function<void(const std::string &)> watch;

private:
    // The overrides all report through here, so the order of the log is the order of the calls.
    // The watcher runs before the step gets control back, which lets a test inspect the disk and
    // open files at exactly that point.
    void record(const std::string &line)
    {
        log.push_back(line);
        if (watch)
            watch(line);
    }
};

using testing::IsHeldOpen;

// A path written with "/" in this system's own separators.
std::string Native(std::string path)
{
    std::replace(path.begin(), path.end(), '/', platform::kSeparator);
    return path;
}

// Gives a braced list a type and keeps its commas inside parentheses, so that it can be written
// directly in an EXPECT_EQ.
std::vector<std::string> Lines(std::initializer_list<std::string> lines)
{
    return std::vector<std::string>(lines);
}

// Names each case of a table after its label.
struct ByLabel {
    // A template lets one functor serve the different case structs, as long as they have a label.
    // GoogleTest accepts just letters, digits and underscores in these names, and they must be
    // unique within a suite.
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case> &test) const
    {
        return test.param.label;
    }
};

// Turns the outcome of an action into text that can be compared. Only Failure is caught; another
// kind of exception passes through and fails the test. A normal return gives "(no failure)", so a
// test expecting an error also notices when none comes.
std::string FailureText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const Failure &failure) {
        return failure.what();
    }
    return "(no failure)";
}

// Gives a test its own temporary program folder, a recording window and the steps under test. The
// members are built in the order declared, and that order matters: programFolder is made from dir,
// and steps is given both view and programFolder.
class StepsTest : public ::testing::Test {
protected:
    void writeNames(const std::string &text)
    {
        // This is the place below the program folder where formCreate looks for the names.
        fs::create_directories(dir.path() / "Projects");
        WriteFile(dir.path() / "Projects" / "FileNames.list", text);
    }
    // Starts the window with these names and forgets what start-up showed.
    void startWith(const std::string &names)
    {
        writeNames(names);
        // Names are read at start-up, so the list must be on disk before this call.
        steps.formCreate();
        view.log.clear();
    }
    std::string archive(const VfsWriter &writer, const std::string &name = "data.vfs")
    {
        const std::string path = dir / name;
        writer.writeTo(path);
        // Writing an archive also makes it the dialog's next answer, so a following open1Click
        // unpacks it without more setup.
        view.answer = path;
        return path;
    }

    TempDir dir;
    // The closing separator is part of the value: tests append relative paths to it directly and
    // expect the dialog line to show it.
    std::string programFolder = dir.path().string() + platform::kSeparator;
    RecordingView view;
    MainSteps steps{view, programFolder};
};

// --- Start-up -------------------------------------------------------------------------------

TEST_F(StepsTest, StartUpShowsCaptionAndVersionThenHashesEachNameWithATurnThenTheCount)
{
    writeNames("a\nb\nc\n");
    steps.formCreate();
    // Three names give three turns, and a fourth follows the count so that it can be painted.
    EXPECT_EQ(view.log, Lines({"caption Brimvale VFS Unpacker", "panel2 v0.0.1b [r7]", "turn", "turn", "turn",
                               "panel0 Base Records: 3", "turn"}));
}

struct RecordCountCase {
    const char *label;
    std::string names;
    int count;
};

void PrintTo(const RecordCountCase &test, std::ostream *out)
{
    *out << test.label;
}

class RecordCountTest : public StepsTest, public ::testing::WithParamInterface<RecordCountCase> {};

TEST_P(RecordCountTest, EveryLineIsHashedAndCounted)
{
    writeNames(GetParam().names);
    steps.formCreate();
    const auto turns = std::count(view.log.begin(), view.log.end(), "turn");
    // One turn for each name plus one after the count: an empty list still gives one turn, and
    // four lines give five.
    EXPECT_EQ(turns, GetParam().count + 1);
    // The count is the second line from the end because the closing turn comes after it.
    EXPECT_EQ(view.log.at(view.log.size() - 2), "panel0 Base Records: " + std::to_string(GetParam().count));
}

// A line end closes a line and does not open another, so "a\nb" and "a\nb\n" both hold two names,
// while an empty line between two ends counts. In "a\n\rb" the two ends enclose an empty line,
// which makes three. The explicit lengths keep the bytes after a NUL in the file, to show that
// reading stops there.
INSTANTIATE_TEST_SUITE_P(
    NamesFiles, RecordCountTest,
    ::testing::Values(RecordCountCase{"crlf", "a\r\nb\r\nc\r\n", 3},
                      RecordCountCase{"crlf_then_empty_line", "a\r\nb\r\nc\r\n\r\n", 4},
                      RecordCountCase{"last_line_without_end", "a\nb", 2},
                      RecordCountCase{"one_line", "only", 1},
                      RecordCountCase{"lf_cr_is_two_ends", "a\n\rb", 3},
                      RecordCountCase{"nul_ends_the_text", std::string("a\nb\0c\nd", 7), 2},
                      RecordCountCase{"empty_file", "", 0},
                      RecordCountCase{"nul_first", std::string("\0a\nb", 4), 0}),
    ByLabel());

TEST_F(StepsTest, MissingNamesFileFailsAfterCaptionAndVersionAndLeavesTheCountEmpty)
{
    // What the system says of a file that is not there, in its own words.
    const std::string listPath = programFolder + Native("Projects/FileNames.list");
    // The wording differs between systems and languages, so the expected text comes from opening
    // the same missing path directly.
    const std::string expected = FailureText([&] { platform::File::OpenForReading(listPath); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // It makes sure the borrowed message is the one about opening this file.
    ASSERT_EQ(expected.rfind("Cannot open file \"" + listPath + "\". ", 0), 0u);
    EXPECT_EQ(FailureText([&] { steps.formCreate(); }), expected);
    EXPECT_EQ(view.log, Lines({"caption Brimvale VFS Unpacker", "panel2 v0.0.1b [r7]"}));
}

TEST_F(StepsTest, WithoutNamesEveryEntryTakesTheUnknownForm)
{
    // The failed start must leave the steps usable: the run below still unpacks, with the hash in
    // place of the name.
    EXPECT_THROW(steps.formCreate(), Failure);
    view.log.clear();
    archive(VfsWriter().add("readme.txt", "x"));
    steps.open1Click();
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "row __Unknown/966DCB41 | 00000014 | 1"), view.log.end());
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "data" / "__Unknown" / "966DCB41"));
}

// --- Open: the whole run --------------------------------------------------------------------

TEST_F(StepsTest, CancelledDialogChangesNothing)
{
    startWith("readme.txt\n");
    view.answer.reset();
    steps.open1Click();
    // No "open off" and no "clear" appear, so a cancelled dialog ends the command before the
    // window or the previous report is touched.
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder}));
}

TEST_F(StepsTest, CancelAfterARunLeavesThatRunAsItWas)
{
    startWith("readme.txt\n");
    archive(VfsWriter().add("readme.txt", "x"));
    steps.open1Click();
    view.log.clear();
    view.answer.reset();
    steps.open1Click();
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder}));
}

TEST_F(StepsTest, RunShowsEachEntryBeforeWritingItAndTurnsTheLoopAfterIt)
{
    startWith("readme.txt\ntextures/a.dds\n");
    // The offsets expected below follow from the layout: an 8-byte header and three 12-byte
    // records put the data at 44, or 2C in hex. Five bytes of "hello" lead to 31, and three of
    // "DDS" to 34, where the empty entry sits.
    const std::string path = archive(VfsWriter().add("readme.txt", "hello").add("textures/a.dds", "DDS").add(0x0F11350Du, ""));
    const fs::path root = dir.path() / "data";

    // Findings are gathered while the run is going and compared afterwards, so one failure lists
    // all the moments that were out of step.
    std::vector<std::string> problems;
    auto expect = [&](bool ok, const std::string &what) {
        if (!ok)
            problems.push_back(what);
    };
    view.watch = [&](const std::string &line) {
        if (line.rfind("row readme.txt", 0) == 0)
            expect(!fs::exists(root / "readme.txt"), "readme.txt written before its row");
        if (line.rfind("row textures/a.dds", 0) == 0)
            expect(fs::exists(root / "readme.txt") && !fs::exists(root / "textures" / "a.dds"),
                   "textures/a.dds row out of step with the files");
        // Panel 1 is cleared at the start of the run and again at its end. The last entry's file
        // exists only the second time, which is how the two are told apart.
        if (line == "panel1 " && fs::exists(root / "__Unknown" / "0F11350D"))
            expect(IsHeldOpen(path), "archive closed before panel 1 was cleared");
        // The box waits for the user, so the archive has to be closed before it shows.
        if (line.rfind("box ", 0) == 0)
            expect(!IsHeldOpen(path), "archive still open while the box is up");
        if (line.rfind("caption", 0) == 0 || line == "turn")
            expect(steps.running(), "not running during the run: " + line);
    };
    steps.open1Click();

    EXPECT_EQ(problems, std::vector<std::string>());
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder,
                               "open off",
                               "clear",
                               "panel1 ",
                               "caption Brimvale VFS Unpacker - [data.vfs]",
                               "caption Brimvale VFS Unpacker - [data.vfs] [1/3]",
                               "panel1 readme.txt",
                               "row readme.txt | 0000002C | 5",
                               "turn",
                               "caption Brimvale VFS Unpacker - [data.vfs] [2/3]",
                               "panel1 textures/a.dds",
                               "row textures/a.dds | 00000031 | 3",
                               "turn",
                               "caption Brimvale VFS Unpacker - [data.vfs] [3/3]",
                               "panel1 __Unknown/0F11350D",
                               "row __Unknown/0F11350D | 00000034 | 0",
                               "turn",
                               "panel1 ",
                               "box Information: VFS Archive Successfully Unpacked. (information)",
                               "open on"}));
    EXPECT_EQ(testing::ReadFile(root / "readme.txt"), "hello");
    EXPECT_EQ(testing::ReadFile(root / "textures" / "a.dds"), "DDS");
    EXPECT_FALSE(steps.running());
}

TEST_F(StepsTest, DialogStartsInTheProgramFolderEveryTime)
{
    startWith("readme.txt\n");
    archive(VfsWriter().add("readme.txt", "x"));
    steps.open1Click();
    steps.open1Click();
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "dialog " + programFolder), 2);
}

TEST_F(StepsTest, SecondRunEmptiesTheReportOnlyOnceAFileIsChosen)
{
    startWith("readme.txt\n");
    archive(VfsWriter().add("readme.txt", "x"));
    steps.open1Click();
    view.log.clear();
    steps.open1Click();
    // Stops the test before the indexed reads below if the log is too short for them.
    ASSERT_GE(view.log.size(), 3u);
    EXPECT_EQ(view.log[1], "open off");
    EXPECT_EQ(view.log[2], "clear");
}

struct RowCase {
    const char *label;
    VfsWriter archive;
    std::string row;
    std::string failure;  // empty: the run ends normally
};

void PrintTo(const RowCase &test, std::ostream *out)
{
    *out << test.label;
}

class RowTextTest : public StepsTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(RowTextTest, RowShowsNameOffsetInHexAndSizeInDecimal)
{
    startWith("readme.txt\nscripts\\main.lua\n");
    archive(GetParam().archive);
    // The failure is caught here so that the row can be checked for cases that end in an error
    // too.
    const std::string failure = FailureText([&] { steps.open1Click(); });
    EXPECT_EQ(failure, GetParam().failure.empty() ? "(no failure)" : GetParam().failure);
    // The row is shown before the entry's data is copied, so it must be in the log even when the
    // copy fails.
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "row " + GetParam().row), view.log.end())
        << "rows: " << ::testing::PrintToString(view.log);
}

// addRecord takes the hash, the size and then the offset. Sizes and offsets are unsigned: FFFFFFFF
// shows as 4294967295 and not -1, and 80000000 is not negative. An offset far past the end of the
// file does no harm when the size is 0, while a size the archive cannot supply ends in a read
// error after the row.
INSTANTIATE_TEST_SUITE_P(
    Entries, RowTextTest,
    ::testing::Values(
        RowCase{"offset_4096", VfsWriter().addRecord(HashName("readme.txt"), 0, 4096), "readme.txt | 00001000 | 0", ""},
        RowCase{"largest_size_is_unsigned", VfsWriter().addRecord(HashName("readme.txt"), 0xFFFFFFFFu, 0),
                "readme.txt | 00000000 | 4294967295", "Stream read error"},
        RowCase{"offset_above_2_gib", VfsWriter().addRecord(HashName("readme.txt"), 0, 0x80000000u),
                "readme.txt | 80000000 | 0", ""},
        RowCase{"unknown_hash_with_leading_zeros", VfsWriter().addRecord(0x0000ABCDu, 0, 8),
                "__Unknown/0000ABCD | 00000008 | 0", ""},
        RowCase{"backslashes_shown_as_listed", VfsWriter().add("scripts\\main.lua", "x"),
                "scripts\\main.lua | 00000014 | 1", ""}),
    ByLabel());

TEST_F(StepsTest, CaptionNamesOnlyTheFileOfTheChosenPath)
{
    startWith("readme.txt\n");
    fs::create_directories(dir.path() / "My.Games" / "sub dir");
    // Dots in the folder and in the file name show that the caption cuts at the last separator and
    // keeps the whole file name with its extension.
    archive(VfsWriter(), Native("My.Games/sub dir/data.old.vfs"));
    steps.open1Click();
    // Index 4 follows the dialog, "open off", "clear" and the cleared panel. The table is empty,
    // so no [n/m] caption replaces this one.
    EXPECT_EQ(view.log.at(4), "caption Brimvale VFS Unpacker - [data.old.vfs]");
}

struct RefusedCase {
    const char *label;
    std::string bytes;
};

void PrintTo(const RefusedCase &test, std::ostream *out)
{
    *out << test.label;
}

class RefusedArchiveTest : public StepsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedArchiveTest, IsClosedThenTheCaptionIsResetThenTheErrorBoxShows)
{
    startWith("readme.txt\n");
    const std::string path = dir / "data.vfs";
    WriteFile(path, GetParam().bytes);
    view.answer = path;
    // Starting from false makes the test fail as well when no box is shown at all.
    bool closedAtBox = false;
    view.watch = [&](const std::string &line) {
        if (line.rfind("box", 0) == 0)
            closedAtBox = !IsHeldOpen(path);
    };
    steps.open1Click();
    EXPECT_TRUE(closedAtBox);
    // A refused archive is reported in a box and not thrown, and the caption loses the file name
    // before the box appears. Compare a file that cannot be opened, which throws and keeps its
    // name in the caption.
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder, "open off", "clear", "panel1 ",
                               "caption Brimvale VFS Unpacker - [data.vfs]", "caption Brimvale VFS Unpacker",
                               "box Error: Invalid VFS archive! (error)", "open on"}));
}

// The first case has all 8 header bytes and is refused for what they say; the other two end before
// a header is complete. The given lengths keep the zero bytes, which would otherwise cut the
// literal short.
INSTANTIATE_TEST_SUITE_P(Headers, RefusedArchiveTest,
                         ::testing::Values(RefusedCase{"wrong_magic", std::string("\x11\x0F\x0D\x35\x01\0\0\0", 8)},
                                           RefusedCase{"shorter_than_a_header", std::string("\x0D\x35\x11\x0F", 4)},
                                           RefusedCase{"empty_file", ""}),
                         ByLabel());

class EmptyTableTest : public StepsTest, public ::testing::WithParamInterface<std::int32_t> {};

TEST_P(EmptyTableTest, EndsNormallyWithTheFileCaptionAndNoRows)
{
    startWith("readme.txt\n");
    // The archive still holds a record and its data; only the stored count is replaced, so no rows
    // means that the count alone decides.
    archive(VfsWriter().add("readme.txt", "x").entryCount(GetParam()));
    steps.open1Click();
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder, "open off", "clear", "panel1 ",
                               "caption Brimvale VFS Unpacker - [data.vfs]", "panel1 ",
                               "box Information: VFS Archive Successfully Unpacked. (information)", "open on"}));
}

// The negative counts matter because the field is signed: read as unsigned, -1 would ask for
// 4294967295 entries.
INSTANTIATE_TEST_SUITE_P(Counts, EmptyTableTest, ::testing::Values(0, -1, INT_MIN));

// --- Open: runs that fail -------------------------------------------------------------------

TEST_F(StepsTest, ArchiveThatCannotBeOpenedFailsAfterTheFileCaption)
{
    startWith("readme.txt\n");
    const std::string path = dir / "missing.vfs";
    view.answer = path;
    const std::string expected = FailureText([&] { platform::File::OpenForReading(path); });
    ASSERT_EQ(expected.rfind("Cannot open file \"" + path + "\". ", 0), 0u);
    EXPECT_EQ(FailureText([&] { steps.open1Click(); }), expected);
    // The caption is set before the archive is opened, so it names the missing file and stays that
    // way. "open on" comes even though the failure leaves the command.
    EXPECT_EQ(view.log, Lines({"dialog " + programFolder, "open off", "clear", "panel1 ",
                               "caption Brimvale VFS Unpacker - [missing.vfs]", "open on"}));
}

TEST_F(StepsTest, FailingEntryKeepsItsRowStopsTheRunAndClosesTheArchive)
{
    startWith("readme.txt\ncut.bin\nlater.txt\n");
    // 100,000 bytes asked for from offset 0, of which the archive holds only some 70,000.
    VfsWriter writer;
    // The header, three records and both texts come to 8 + 36 + 70000 + 5 = 70049 bytes, so a copy
    // of 100000 from offset 0 must run out part-way.
    writer.add("readme.txt", std::string(70000, 'r')).addRecord(HashName("cut.bin"), 100000, 0).add("later.txt", "never");
    const std::string path = archive(writer);
    bool closedWhenOpenCameBack = false;
    view.watch = [&](const std::string &line) {
        // By the time Open is enabled again the failed run must have let go of the archive, since
        // the user may choose it again at once.
        if (line == "open on")
            closedWhenOpenCameBack = !IsHeldOpen(path);
    };
    EXPECT_EQ(FailureText([&] { steps.open1Click(); }), "Stream read error");
    EXPECT_TRUE(closedWhenOpenCameBack);
    EXPECT_FALSE(steps.running());
    // The "turn" at the front of these five lines belongs to readme.txt. The failing entry gets no
    // turn, and panel 1 keeps its name.
    const std::vector<std::string> tail(view.log.end() - 5, view.log.end());
    EXPECT_EQ(tail, Lines({"turn", "caption Brimvale VFS Unpacker - [data.vfs] [2/3]", "panel1 cut.bin",
                           "row cut.bin | 00000000 | 100000", "open on"}));
    // The first chunk was read in full and written. The second could not be filled, and none of it
    // reached the file.
    EXPECT_EQ(fs::file_size(dir.path() / "data" / "cut.bin"), kCopyChunk);
    EXPECT_FALSE(fs::exists(dir.path() / "data" / "later.txt"));
}

TEST_F(StepsTest, RecordCutShortFailsAfterItsCaptionWithoutARow)
{
    startWith("readme.txt\n");
    std::string bytes = VfsWriter().addRecord(HashName("readme.txt"), 0, 0).addRecord(1, 0, 0).bytes();
    // What remains is the header, the whole first record and 6 bytes of the second.
    bytes.resize(8 + 12 + 6);  // the second record cut in half
    const std::string path = dir / "data.vfs";
    WriteFile(path, bytes);
    view.answer = path;
    EXPECT_EQ(FailureText([&] { steps.open1Click(); }), "Stream read error");
    const std::vector<std::string> tail(view.log.end() - 2, view.log.end());
    // The caption already says [2/2] but no row follows, so records are read one at a time inside
    // the loop, after the caption. The first entry was finished before the damage was found.
    EXPECT_EQ(tail, Lines({"caption Brimvale VFS Unpacker - [data.vfs] [2/2]", "open on"}));
}

TEST_F(StepsTest, EntryLeavingTheOutputFolderKeepsItsRowAndWritesNothing)
{
    startWith("../evil.txt\n");
    archive(VfsWriter().add("../evil.txt", "x"));
    // The row is shown first and the path is judged when the file is to be written, so the user
    // can see which entry stopped the run.
    EXPECT_EQ(FailureText([&] { steps.open1Click(); }), "Entry \"../evil.txt\" lies outside the output folder");
    EXPECT_NE(std::find(view.log.begin(), view.log.end(), "row ../evil.txt | 00000014 | 1"), view.log.end());
    // The output folder is data, so "../" would have put the file here, next to the archive.
    EXPECT_FALSE(fs::exists(dir.path() / "evil.txt"));
}

// --- Open with a path: an archive named at start or dropped on the window --------------------

TEST_F(StepsTest, OpeningAPathRunsAsFileOpenDoesWithoutTheDialog)
{
    startWith("readme.txt\n");
    const std::string path = archive(VfsWriter().add("readme.txt", "hello"));
    steps.openArchive(path);
    // This is the log of File Open without its first line. One record puts the data at 8 + 12 =
    // 20, shown as 14 in hex.
    EXPECT_EQ(view.log, Lines({"open off",
                               "clear",
                               "panel1 ",
                               "caption Brimvale VFS Unpacker - [data.vfs]",
                               "caption Brimvale VFS Unpacker - [data.vfs] [1/1]",
                               "panel1 readme.txt",
                               "row readme.txt | 00000014 | 5",
                               "turn",
                               "panel1 ",
                               "box Information: VFS Archive Successfully Unpacked. (information)",
                               "open on"}));
    EXPECT_EQ(testing::ReadFile(dir.path() / "data" / "readme.txt"), "hello");
}

TEST_F(StepsTest, OpeningAPathFailsAsFileOpenDoesAndLeavesOpenUsable)
{
    startWith("readme.txt\n");
    const std::string path = dir / "missing.vfs";
    const std::string expected = FailureText([&] { platform::File::OpenForReading(path); });
    EXPECT_EQ(FailureText([&] { steps.openArchive(path); }), expected);
    EXPECT_EQ(view.log, Lines({"open off", "clear", "panel1 ", "caption Brimvale VFS Unpacker - [missing.vfs]", "open on"}));
    EXPECT_FALSE(steps.running());

    // The dialog afterwards starts where it always does.
    view.log.clear();
    // The earlier path lay in another place than the program folder's Open start only by name, so
    // the front line below shows that the failed path did not become the dialog's start.
    archive(VfsWriter().add("readme.txt", "x"));
    steps.open1Click();
    EXPECT_EQ(view.log.front(), "dialog " + programFolder);
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "data" / "readme.txt"));
}

TEST_F(StepsTest, PathOpenedDuringARunStartsNothing)
{
    startWith("a\nb\n");
    archive(VfsWriter().add("a", "1").add("b", "2"));
    const std::string other = dir / "other.vfs";
    VfsWriter().add("a", "other").writeTo(other);
    bool tried = false;
    view.duringTurn = [&] {
        // The exchange lets only the first turn try the second archive; later turns pass without a
        // call.
        if (!std::exchange(tried, true))
            steps.openArchive(other);
    };
    steps.open1Click();
    EXPECT_TRUE(tried);
    EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(),
                            [](const std::string &line) { return line.rfind("row", 0) == 0; }),
              2);
    // A second "open off" would mean that the inner call had begun a run before giving up. The two
    // rows above show that the outer run was not disturbed either.
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "open off"), 1);
    EXPECT_FALSE(fs::exists(dir.path() / "other"));
}

// --- Commands during a run ------------------------------------------------------------------

TEST_F(StepsTest, OpenChosenDuringARunStartsNothing)
{
    startWith("a\nb\n");
    archive(VfsWriter().add("a", "1").add("b", "2"));
    // The command is chosen again in both turns of the run. The running state must be tested
    // before the dialog is shown, or a second "dialog" line would appear.
    view.duringTurn = [&] { steps.open1Click(); };
    steps.open1Click();
    EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(), [](const std::string &line) {
                  return line.rfind("dialog", 0) == 0;
              }),
              1);
    EXPECT_EQ(std::count_if(view.log.begin(), view.log.end(), [](const std::string &line) {
                  return line.rfind("row", 0) == 0;
              }),
              2);
}

struct EndCase {
    const char *label;
    VfsWriter archive;
    bool fails;
};

void PrintTo(const EndCase &test, std::ostream *out)
{
    *out << test.label;
}

class EndDuringRunTest : public StepsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndDuringRunTest, WaitsForTheRunAndItsBoxThenEndsOnce)
{
    startWith("a\nb\n");
    archive(GetParam().archive);
    bool endedAtOnce = true;
    view.duringTurn = [&] {
        // During a run exit1Click returns false: the request is only remembered, and commandOver
        // carries it out later.
        endedAtOnce = steps.exit1Click();
        view.duringTurn = nullptr;
    };
    EXPECT_EQ(FailureText([&] { steps.open1Click(); }) != "(no failure)", GetParam().fails);
    EXPECT_FALSE(endedAtOnce);
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "end"), 0);
    // Both endings give two turns. In the failing archive the third record breaks off before its
    // own turn, so the count also shows that the exit request did not cut the first two entries
    // short.
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "turn"), 2) << "the run went on to its end";
    steps.commandOver();
    // The second call finds the request already carried out and must not end the program again.
    steps.commandOver();
    EXPECT_EQ(view.log.back(), "end");
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "end"), 1);
}

// The failing archive adds a third record asking for 9 bytes at 1 GiB, far past its end, so the
// run throws after two good entries.
INSTANTIATE_TEST_SUITE_P(Runs, EndDuringRunTest,
                         ::testing::Values(EndCase{"normal_end", VfsWriter().add("a", "1").add("b", "2"), false},
                                           EndCase{"failing_end",
                                                   VfsWriter().add("a", "1").add("b", "2").addRecord(HashName("b"), 9, 1u << 30),
                                                   true}),
                         ByLabel());

TEST_F(StepsTest, ExitWhenIdleEndsAtOnceAndOnlyOnce)
{
    startWith("a\n");
    EXPECT_TRUE(steps.exit1Click());
    // Closing again still has to be allowed, so the answer stays true, but no second "end" is
    // recorded.
    EXPECT_TRUE(steps.exit1Click());  // the close that the ending itself brings
    steps.commandOver();
    EXPECT_EQ(view.log, Lines({"end"}));
}

TEST_F(StepsTest, CommandOverWithoutAnEndRequestDoesNothing)
{
    startWith("a\n");
    archive(VfsWriter().add("a", "1"));
    steps.open1Click();
    view.log.clear();
    // A finished run alone is no reason to end: without an earlier exit1Click this call leaves the
    // window as it is.
    steps.commandOver();
    EXPECT_TRUE(view.log.empty());
}

// --- Hash field -----------------------------------------------------------------------------

struct HashFieldCase {
    const char *label;
    std::string typed;
    std::string shown;
};

void PrintTo(const HashFieldCase &test, std::ostream *out)
{
    *out << test.label;
}

class HashFieldTest : public ::testing::TestWithParam<HashFieldCase> {};

TEST_P(HashFieldTest, ShowsTheHashOfTheTextExactlyAsTyped)
{
    EXPECT_EQ(HashFieldText(GetParam().typed), GetParam().shown);
}

// Empty text clears the field, while blanks are hashed like other characters and are not trimmed.
// The result is padded to eight digits, as in 0076912C. Case and the kind of slash change the
// hash, so a name must be typed exactly as it is stored to give the same value.
INSTANTIATE_TEST_SUITE_P(Texts, HashFieldTest,
                         ::testing::Values(HashFieldCase{"empty_clears", "", ""},
                                           HashFieldCase{"lower_case", "a", "E40C292C"},
                                           HashFieldCase{"upper_case_is_not_folded", "A", "C40BF6CC"},
                                           HashFieldCase{"trailing_blank_counts_and_leading_zero_shows", "a ", "0B249DE4"},
                                           HashFieldCase{"blanks_only", "   ", "87384657"},
                                           HashFieldCase{"two_leading_zeros", "cfx", "0076912C"},
                                           HashFieldCase{"slash", "textures/a.dds", "A1BEF53E"},
                                           HashFieldCase{"backslash_is_not_a_slash", "textures\\a.dds", "B3F91D51"}),
                         ByLabel());

struct FileNameCase {
    const char *label;
    std::string path;
    std::string fileName;
};

void PrintTo(const FileNameCase &test, std::ostream *out)
{
    *out << test.label;
}

class FileNameTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameTest, IsWhatFollowsTheLastSeparator)
{
    EXPECT_EQ(FileNameOf(Native(GetParam().path)), GetParam().fileName);
}

// The cut is at the last separator and not at a dot, so "/my.games/data" gives "data". A path
// without a separator is returned whole, and one that ends in a separator gives an empty name.
INSTANTIATE_TEST_SUITE_P(Paths, FileNameTest,
                         ::testing::Values(FileNameCase{"folders", "/games/brimvale/data.vfs", "data.vfs"},
                                           FileNameCase{"dot_in_folder", "/my.games/data", "data"},
                                           FileNameCase{"no_folder", "data.vfs", "data.vfs"},
                                           FileNameCase{"trailing_separator", "/games/", ""}),
                         ByLabel());

// In a double-byte code page the second byte of a character can be the separator's byte; it
// does not cut the name there. Runs under Wine with a Japanese locale (code page 932).
TEST(DoubleByteFileName, ASecondByteIsNoSeparator)
{
    if (!platform::IsLeadByte('\x95'))
        GTEST_SKIP() << "not a double-byte code page";
    const std::string table = "\x95\x5C";  // one character
    // A search for the backslash byte alone would stop inside the character and return ".vfs".
    EXPECT_EQ(FileNameOf("C:\\games\\" + table + ".vfs"), table + ".vfs");
    // Here a real separator directly follows the character, and it must still count as one.
    EXPECT_EQ(FileNameOf("C:\\" + table + "\\data.vfs"), "data.vfs");
}

}  // namespace
}  // namespace brimvale
