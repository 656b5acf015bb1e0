// File > Open on the real window under Wine: captions, rows, panel 1, boxes and files, failures,
// hostile archives, and the commands a user can choose while a run goes on.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "name_hash.h"
#include "progress_pause.h"
#include "win32_test_fixture.h"

namespace brimvale::win32::testing {
namespace {

namespace fs = std::filesystem;
using brimvale::testing::ReadFile;
using brimvale::testing::SystemText;
using brimvale::testing::VfsWriter;

const std::string kNames = "readme.txt\ntextures/a.dds\nsounds/wind.wav\n";

bool OpenEnabled(HWND main)
{
    return (::GetMenuState(::GetMenu(main), kOpen1, MF_BYCOMMAND) & static_cast<UINT>(MF_GRAYED | MF_DISABLED)) == 0;
}

// Every path below `root` with its kind, size and time of change, except what lies below `skip`.
std::map<std::string, std::string> Photograph(const fs::path &root, const fs::path &skip)
{
    std::map<std::string, std::string> marks;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const bool folder = it->is_directory(error);
        marks[it->path().string()] = (folder ? "d " : "f " + std::to_string(it->file_size(error)) + " ") +
                                     std::to_string(it->last_write_time(error).time_since_epoch().count());
    }
    return marks;
}

class UnpackCommandTest : public WindowsTest {
protected:
    void SetUp() override { start(kNames); }
};

// Progress in the caption, one row per entry, panel 1 clear at the end, the files on disk, and
// the success box owned by the main window, which it holds.
TEST_F(UnpackCommandTest, FullRun)
{
    for (const unsigned interval : {0u, ProgressPause::kDefaultInterval}) {
        SCOPED_TRACE(interval);
        restart();
        tpMain().setProgressInterval(interval);
        VfsWriter writer;
        writer.add("readme.txt", "hello").add("textures/a.dds", "DDS").add(0x0F11350Du, "?");
        answers().chosenFile = folder().archive(writer);
        std::string captionAtBox;
        answers().onBox = [&](const ShownBox &) { captionAtBox = TextOf(main()); };
        std::vector<std::string> captions;
        {
            CaptionLog log(main());
            Choose(main(), kOpen1);
            captions = log.captions;
        }

        const std::vector<std::string> expected = {
            "Brimvale VFS Unpacker - [data.vfs]", "Brimvale VFS Unpacker - [data.vfs] [1/3]",
            "Brimvale VFS Unpacker - [data.vfs] [2/3]", "Brimvale VFS Unpacker - [data.vfs] [3/3]"};
        if (interval == 0) {
            EXPECT_EQ(captions, expected);
        } else {
            // Some may be skipped on screen, but those shown come in order and the last one stays.
            std::size_t next = 0;
            for (const std::string &caption : captions) {
                while (next < expected.size() && expected[next] != caption)
                    ++next;
                EXPECT_LT(next, expected.size()) << "out of order: " << caption;
            }
        }
        EXPECT_EQ(captionAtBox, expected.back());
        EXPECT_EQ(TextOf(main()), expected.back());
        EXPECT_EQ(ReportRows(main()), (std::vector<std::string>{"readme.txt | 0000002C | 5",
                                                                 "textures/a.dds | 00000031 | 3",
                                                                 "__Unknown/0F11350D | 00000034 | 1"}));
        EXPECT_EQ(PanelText(main(), 1), "");
        const std::vector<ShownBox> boxes = answers().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, "Information");
        EXPECT_EQ(boxes[0].text, "VFS Archive Successfully Unpacked.");
        EXPECT_EQ(boxes[0].icon, ::LoadIconA(nullptr, IDI_ASTERISK));
        EXPECT_EQ(boxes[0].buttons, std::vector<std::string>{"OK"});
        EXPECT_EQ(boxes[0].owner, main());
        EXPECT_FALSE(boxes[0].ownerEnabled);
        const fs::path root = folder().dir() / "data";
        EXPECT_EQ(ReadFile(root / "readme.txt"), "hello");
        EXPECT_EQ(ReadFile(root / "textures" / "a.dds"), "DDS");
        EXPECT_EQ(ReadFile(root / "__Unknown" / "0F11350D"), "?");
        EXPECT_TRUE(OpenEnabled(main()));
        fs::remove_all(root);
    }
}

TEST_F(UnpackCommandTest, RefusedArchive)
{
    answers().chosenFile = folder().archive(VfsWriter(0x350D0F11u).add("readme.txt", "x"));
    bool closedAtBox = false;
    answers().onBox = [&](const ShownBox &) { closedAtBox = !IsOpenHere(*answers().chosenFile); };
    Choose(main(), kOpen1);

    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text, "Invalid VFS archive!");
    EXPECT_EQ(boxes[0].icon, ::LoadIconA(nullptr, IDI_HAND));
    EXPECT_EQ(boxes[0].owner, main());
    EXPECT_TRUE(closedAtBox);
    EXPECT_EQ(TextOf(main()), "Brimvale VFS Unpacker");
    EXPECT_TRUE(ReportRows(main()).empty());
    EXPECT_EQ(PanelText(main(), 1), "");
}

// A name typed into the dialog that names no file: the general error handler's box, titled with
// the application title, modal to every window.
TEST_F(UnpackCommandTest, ArchiveThatCannotBeOpened)
{
    const std::string missing = folder().path() + "missing.vfs";
    answers().chosenFile = missing;
    Choose(main(), kOpen1);

    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Cannot open file \"" + missing + "\". " + SystemText(ERROR_FILE_NOT_FOUND) + ".");
    EXPECT_EQ(boxes[0].title, "Brimvale VFS Unpacker");
    EXPECT_EQ(boxes[0].icon, ::LoadIconA(nullptr, IDI_HAND));
    EXPECT_EQ(TextOf(main()), "Brimvale VFS Unpacker - [missing.vfs]");
    EXPECT_TRUE(ReportRows(main()).empty());
    EXPECT_TRUE(OpenEnabled(main()));
}

// Rows up to the failing entry, its name and caption kept, the failure shown through the general
// error handler while every window is held, no success box, the archive closed, Open usable.
TEST_F(UnpackCommandTest, FailureInTheMiddle)
{
    VfsWriter writer;
    writer.add("readme.txt", "ok").addRecord(HashName("textures/a.dds"), 40, 1000).add("sounds/wind.wav", "never");
    const std::string path = folder().archive(writer);
    answers().chosenFile = path;
    bool closedAtBox = false;
    bool mainEnabledAtBox = true;
    std::vector<std::string> rowsAtBox;
    answers().onBox = [&](const ShownBox &) {
        closedAtBox = !IsOpenHere(path);
        mainEnabledAtBox = ::IsWindowEnabled(main()) != FALSE;
        rowsAtBox = ReportRows(main());
    };
    Choose(main(), kOpen1);

    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Stream read error.");
    EXPECT_EQ(boxes[0].title, "Brimvale VFS Unpacker");
    EXPECT_TRUE(closedAtBox);
    EXPECT_FALSE(mainEnabledAtBox);
    const std::vector<std::string> rows = {"readme.txt | 0000002C | 2", "textures/a.dds | 000003E8 | 40"};
    EXPECT_EQ(rowsAtBox, rows);
    EXPECT_EQ(ReportRows(main()), rows);
    EXPECT_EQ(TextOf(main()), "Brimvale VFS Unpacker - [data.vfs] [2/3]");
    EXPECT_EQ(PanelText(main(), 1), "textures/a.dds");
    EXPECT_FALSE(fs::exists(folder().dir() / "data" / "sounds" / "wind.wav"));
    EXPECT_TRUE(OpenEnabled(main()));
    EXPECT_TRUE(::IsWindowEnabled(main()));

    // The same archive, mended, can be opened again at once.
    folder().archive(VfsWriter().add("readme.txt", "again"));
    Choose(main(), kOpen1);
    EXPECT_EQ(answers().boxes().back().text, "VFS Archive Successfully Unpacked.");
    EXPECT_EQ(ReportRows(main()), std::vector<std::string>{"readme.txt | 00000014 | 5"});
}

// Cancelling keeps the last run's rows and caption; the dialog comes up with the last choice.
TEST_F(UnpackCommandTest, CancelKeepsTheLastRun)
{
    answers().chosenFile = folder().archive(VfsWriter().add("readme.txt", "x"));
    Choose(main(), kOpen1);
    const std::string caption = TextOf(main());
    std::string offered;
    answers().onFileDialog = [&](HWND dialog) {
        char folderShown[MAX_PATH] = {};
        ::SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folderShown, reinterpret_cast<LPARAM>(folderShown));
        offered = std::string(folderShown) + "\\" + TextOf(FileNameBox(dialog));
    };
    answers().chosenFile.reset();
    Choose(main(), kOpen1);
    EXPECT_EQ(answers().fileDialogs(), 2);
    EXPECT_EQ(answers().boxes().size(), 1u);
    EXPECT_EQ(TextOf(main()), caption);
    EXPECT_EQ(ReportRows(main()), std::vector<std::string>{"readme.txt | 00000014 | 1"});
    EXPECT_EQ(offered, folder().path() + "data.vfs");
}

// A run long enough to be handed to the list in several parts lists every entry once, in order.
TEST_F(UnpackCommandTest, LongRunListsEveryEntryInOrder)
{
    VfsWriter writer;
    constexpr int kEntries = 3000;
    for (int i = 0; i < kEntries; ++i)
        writer.addRecord(static_cast<std::uint32_t>(i), 0, static_cast<std::uint32_t>(i));
    answers().chosenFile = folder().archive(writer);
    Choose(main(), kOpen1);

    const std::vector<std::string> rows = ReportRows(main());
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kEntries));
    for (int i = 0; i < kEntries; i += 499) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(i));
        EXPECT_EQ(rows[static_cast<std::size_t>(i)], "__Unknown/" + std::string(hex) + " | " + hex + " | 0");
    }
    EXPECT_EQ(answers().boxes().size(), 1u);
}

// During a run File > Open is greyed, and its command starts nothing.
TEST_F(UnpackCommandTest, OpenIsDisabledDuringARun)
{
    answers().chosenFile = folder().archive(VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2"));
    std::optional<bool> enabledDuringRun;
    atFirstTurn([&] {
        enabledDuringRun = OpenEnabled(main());
        Choose(main(), kOpen1);
    });
    Choose(main(), kOpen1);
    EXPECT_EQ(enabledDuringRun, std::optional<bool>(false));
    EXPECT_EQ(answers().fileDialogs(), 1);
    EXPECT_EQ(ReportRows(main()).size(), 2u);
    EXPECT_TRUE(OpenEnabled(main()));
}

// The window looks at its queue less often than after every entry of a run, but still while the
// run goes on: what a user does in its middle is handled then, not only at its end.
TEST_F(UnpackCommandTest, MessagesAreHandledThroughoutARun)
{
    constexpr std::uint32_t kEntries = 3000;
    VfsWriter writer;
    for (std::uint32_t i = 0; i < kEntries; ++i)
        writer.add(i, "x");
    answers().chosenFile = folder().archive(writer);
    const HWND report = Control(main(), kReportId);
    // Looks again, a few milliseconds later each time, until the list shows more than the first
    // entry: only a turn while the run goes on can see fewer rows than there are entries.
    LRESULT rowsSeen = 0;
    int looks = 0;
    std::function<void()> look = [&] {
        ++looks;
        rowsSeen = ::SendMessageA(report, LVM_GETITEMCOUNT, 0, 0);
        if (rowsSeen <= 1 && looks < 1000)
            atLaterTurn(look, 5);
    };
    atFirstTurn(look);
    Choose(main(), kOpen1);
    EXPECT_GT(looks, 1);
    EXPECT_GT(rowsSeen, 1);
    EXPECT_LT(rowsSeen, static_cast<LRESULT>(kEntries));
    EXPECT_EQ(::SendMessageA(report, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(kEntries));
    EXPECT_EQ(answers().boxes().size(), 1u);
}

// Help > About during a run opens the About window in the turn after an entry, and the run waits
// until it is closed.
TEST_F(UnpackCommandTest, AboutHoldsTheRun)
{
    answers().chosenFile =
        folder().archive(VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2").add("sounds/wind.wav", "3"));
    atFirstTurn([&] { Choose(main(), kAbout1); });
    std::vector<std::size_t> seen;
    answers().onAbout = [&](HWND) {
        seen = {ReportRows(main()).size(), answers().boxes().size()};
        return false;
    };
    Choose(main(), kOpen1);
    EXPECT_EQ(answers().abouts(), 1);
    EXPECT_EQ(seen, (std::vector<std::size_t>{1, 0}));
    EXPECT_EQ(ReportRows(main()).size(), 3u);
    EXPECT_EQ(answers().boxes().size(), 1u);
}

// File > Exit or the close box during a run: the run goes on to its end, its box included; the
// window stays, and the program ends once control is back in the message loop.
TEST_F(UnpackCommandTest, EndDuringARun)
{
    struct Case {
        const char *how;
        bool fails;
    };
    for (const Case &c : {Case{"exit", false}, Case{"close", false}, Case{"exit", true}}) {
        SCOPED_TRACE(std::string(c.how) + (c.fails ? ", run fails" : ""));
        restart();
        VfsWriter writer;
        writer.add("readme.txt", "1").add("textures/a.dds", "2");
        if (c.fails)
            writer.addRecord(HashName("sounds/wind.wav"), 5, 1u << 20);
        answers().chosenFile = folder().archive(writer);
        bool windowAtBox = false;
        answers().onBox = [&](const ShownBox &) { windowAtBox = ::IsWindowVisible(main()) != FALSE; };
        atFirstTurn([&] {
            if (std::string(c.how) == "exit")
                Choose(main(), kExit1);
            else
                ::SendMessageA(main(), WM_CLOSE, 0, 0);
        });
        Choose(main(), kOpen1);
        EXPECT_EQ(ReportRows(main()).size(), c.fails ? 3u : 2u);
        const std::vector<ShownBox> boxes = answers().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.fails ? "Stream read error." : "VFS Archive Successfully Unpacked.");
        EXPECT_TRUE(windowAtBox);
        EXPECT_TRUE(::IsWindow(main()));
        EXPECT_TRUE(EndRequested());
    }
}

// Clicking the column headers changes nothing: the rows stay in table order.
TEST_F(UnpackCommandTest, HeaderClickDoesNotSort)
{
    answers().chosenFile =
        folder().archive(VfsWriter().add("textures/a.dds", "1").add("readme.txt", "2").add("sounds/wind.wav", "3"));
    Choose(main(), kOpen1);
    const std::vector<std::string> before = ReportRows(main());
    const HWND header = reinterpret_cast<HWND>(::SendMessageA(Control(main(), kReportId), LVM_GETHEADER, 0, 0));
    for (int column = 0; column < 3; ++column) {
        RECT item{};
        ::SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&item));
        const LPARAM at = MAKELPARAM(item.left + 5, item.top + 5);
        ::SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
        ::SendMessageA(header, WM_LBUTTONUP, 0, at);
        ProcessPendingMessages();
    }
    EXPECT_EQ(ReportRows(main()), before);
}

// Typing in the list selects the next row whose name starts with what was typed, in any case,
// around to the first row when no row below has it.
TEST_F(UnpackCommandTest, TypingFindsARow)
{
    answers().chosenFile = folder().archive(
        VfsWriter().add("textures/a.dds", "1").add("readme.txt", "2").add("sounds/wind.wav", "3").add("readme.txt", "4"));
    Choose(main(), kOpen1);
    const HWND report = Control(main(), kReportId);
    ::SetFocus(report);
    const auto selected = [&] {
        return static_cast<int>(::SendMessageA(report, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    };
    const auto type = [&](char c) {
        ::SendMessageA(report, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);  // pressed once
        ProcessPendingMessages();
        ::Sleep(1500);  // the next key starts a new search
    };
    type('r');
    EXPECT_EQ(selected(), 1);
    type('S');
    EXPECT_EQ(selected(), 2);
    type('r');
    EXPECT_EQ(selected(), 3);
    type('R');
    EXPECT_EQ(selected(), 1);
    type('x');
    EXPECT_EQ(selected(), 1);
}

// Choosing an archive in another folder leaves the program's current folder where it was: on
// Windows a folder that is some process's current one cannot be removed or renamed.
TEST_F(UnpackCommandTest, CurrentFolderStaysWhereItWas)
{
    fs::create_directory(folder().dir() / "elsewhere");
    answers().chosenFile = folder().archive(VfsWriter().add("a.txt", "1"), "elsewhere\\data.vfs");
    char before[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, before);
    Choose(main(), kOpen1);
    ASSERT_EQ(ReportRows(main()).size(), 1u);
    char after[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(after, before);
    std::error_code error;
    fs::remove_all(folder().dir() / "elsewhere", error);
    EXPECT_FALSE(error) << error.message();
}

// The name cell can be edited in place; only the text shown changes.
TEST_F(UnpackCommandTest, NameCellIsEditable)
{
    answers().chosenFile = folder().archive(VfsWriter().add("readme.txt", "x"));
    Choose(main(), kOpen1);
    const HWND report = Control(main(), kReportId);
    ::SetFocus(report);
    const HWND editor = reinterpret_cast<HWND>(::SendMessageA(report, LVM_EDITLABELA, 0, 0));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(TextOf(editor), "readme.txt");
    ::SendMessageA(editor, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("renamed"));
    ::SendMessageA(editor, WM_KEYDOWN, VK_RETURN, 0);
    ProcessPendingMessages();
    EXPECT_EQ(ReportRows(main()), std::vector<std::string>{"renamed | 00000014 | 1"});
    EXPECT_EQ(ReadFile(folder().dir() / "data" / "readme.txt"), "x");
}

struct ShownCase {
    const char *name;
    std::string archiveName;
    std::string entryName;
    std::string shownArchive;
    std::string shownEntry;
    std::string failure;  // the box's text, with `%` for the root of the tree
};

void PrintTo(const ShownCase &c, std::ostream *out)
{
    *out << c.name;
}

const std::string kReadError = "Stream read error.";

class TextsShownTest : public WindowsTest, public ::testing::WithParamInterface<ShownCase> {};

// Captions, rows and panels show names as the 8-bit text of the system that they are; only the
// control characters, which would not show as themselves, appear as \xHH.
TEST_P(TextsShownTest, AsTheyAre)
{
    const ShownCase &c = GetParam();
    start(c.entryName + "\n");
    // The entry's data runs past the end, so panel 1 keeps the name.
    answers().chosenFile = folder().archive(VfsWriter().addRecord(HashName(c.entryName), 9, 99), c.archiveName);
    Choose(main(), kOpen1);
    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    std::string failure = c.failure;
    if (const std::size_t root = failure.find('%'); root != std::string::npos)
        failure.replace(root, 1, folder().path() + "data\\");
    EXPECT_EQ(boxes[0].text, failure);
    EXPECT_EQ(TextOf(main()), "Brimvale VFS Unpacker - [" + c.shownArchive + "] [1/1]");
    EXPECT_EQ(ReportRows(main()), std::vector<std::string>{c.shownEntry + " | 00000063 | 9"});
    EXPECT_EQ(PanelText(main(), 1), c.shownEntry);
}

INSTANTIATE_TEST_SUITE_P(
    UnpackCommandTest, TextsShownTest,
    ::testing::Values(ShownCase{"ampersand", "a&b.vfs", "&readme.txt", "a&b.vfs", "&readme.txt", kReadError},
                      ShownCase{"name_in_the_code_page", "data.vfs", "caf\xE9.dds", "data.vfs", "caf\xE9.dds",
                                kReadError},
                      ShownCase{"backslash_x_is_a_name", "data.vfs", "a\\x41.dds", "data.vfs", "a\\x41.dds",
                                kReadError},
                      // No file name on Windows holds a control character: the system refuses it.
                      ShownCase{"control_characters", "data.vfs", "a\tb\x1B[2J.txt", "data.vfs",
                                "a\\x09b\\x1B[2J.txt",
                                "Cannot create file \"%a\\x09b\\x1B[2J.txt\". " + SystemText(ERROR_INVALID_NAME) + "."},
                      ShownCase{"archive_named_in_the_code_page", "caf\xE9.vfs", "readme.txt", "caf\xE9.vfs",
                                "readme.txt", kReadError}),
    [](const ::testing::TestParamInfo<ShownCase> &row) { return std::string(row.param.name); });

struct HostileCase {
    const char *name;
    std::string names;
    std::string archive;
    std::string shown;  // the one box's text; empty when the system decides
};

void PrintTo(const HostileCase &c, std::ostream *out)
{
    *out << c.name;
}

std::string Named(const std::string &name)
{
    return VfsWriter().add(name, "x").add("readme.txt", "after").bytes();
}

std::vector<HostileCase> HostileCases()
{
    VfsWriter huge;
    for (std::uint32_t i = 0; i < 7; ++i)
        huge.addRecord(i, 0, 0);
    const auto reserved = [](const std::string &name) {
        return "Entry \"" + name + "\" is not a valid file name on this system.";
    };
    return {
        {"climbs_out", "../evil\nreadme.txt", Named("../evil"), "Entry \"../evil\" lies outside the output folder."},
        {"climbs_out_deeper", "a/b/../../../evil\nreadme.txt", Named("a/b/../../../evil"),
         "Entry \"a/b/../../../evil\" lies outside the output folder."},
        {"climbs_out_with_backslashes", "a\\..\\..\\evil\nreadme.txt", Named("a\\..\\..\\evil"),
         "Entry \"a\\..\\..\\evil\" lies outside the output folder."},
        {"through_a_link_in_the_tree", "away/evil\nreadme.txt", Named("away/evil"),
         "Entry \"away/evil\" lies outside the output folder."},
        {"drive_in_the_name", "C:evil\nreadme.txt", Named("C:evil"), ""},
        {"absolute_name_stays_inside", "/etc/evil\nreadme.txt", Named("/etc/evil"),
         "VFS Archive Successfully Unpacked."},
        {"device_name", "sub/NUL.txt\nreadme.txt", Named("sub/NUL.txt"), reserved("sub/NUL.txt")},
        {"device_folder", "com1/evil\nreadme.txt", Named("com1/evil"), reserved("com1/evil")},
        {"trailing_dot", "evil.\nreadme.txt", Named("evil."), reserved("evil.")},
        {"trailing_blank", "evil \nreadme.txt", Named("evil "), reserved("evil ")},
        {"2147483647_entries_in_100_bytes", "readme.txt", huge.entryCount(INT32_MAX).bytes().substr(0, 100),
         "Stream read error."},
        {"offset_near_4_GiB", "readme.txt", VfsWriter().addRecord(1, 16, 0xFFFFFFF0u).bytes(), "Stream read error."},
    };
}

class HostileArchivesTest : public WindowsTest, public ::testing::WithParamInterface<HostileCase> {};

// Whatever the archive holds: nothing outside the output folder changes, the archive stays as it
// was and closed, one box says how the run ended, and the window is ready for the next archive.
TEST_P(HostileArchivesTest, NothingOutsideChanges)
{
    const HostileCase &c = GetParam();
    start(c.names);
    const fs::path root = folder().dir() / "data";
    fs::create_directories(root);
    fs::create_directories(folder().dir() / "outside");
    if (std::string(c.name) == "through_a_link_in_the_tree") {
        ASSERT_TRUE(brimvale::testing::MakeLink((root / "away").string(), "..\\outside", true));
    }
    const std::string archive = (folder().dir() / "data.vfs").string();
    brimvale::testing::WriteFile(archive, c.archive);
    const auto before = Photograph(folder().dir(), root);

    answers().chosenFile = archive;
    Choose(main(), kOpen1);

    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    // Where the system decides (a colon is a drive or a stream to it), any one box will do.
    if (!c.shown.empty()) {
        EXPECT_EQ(boxes[0].text, c.shown);
    }
    EXPECT_EQ(Photograph(folder().dir(), root), before);
    EXPECT_EQ(ReadFile(archive), c.archive);
    EXPECT_FALSE(IsOpenHere(archive));
    EXPECT_TRUE(fs::is_empty(folder().dir() / "outside"));

    // Still usable: the next archive unpacks as usual.
    EXPECT_TRUE(OpenEnabled(main()));
    answers().chosenFile = folder().archive(VfsWriter().add("readme.txt", "fine"), "next.vfs");
    Choose(main(), kOpen1);
    EXPECT_EQ(answers().boxes().back().text, "VFS Archive Successfully Unpacked.");
    EXPECT_EQ(ReadFile(folder().dir() / "next" / "readme.txt"), "fine");
    brimvale::testing::RemoveSpecialFilesBelow(folder().dir().string());
}

INSTANTIATE_TEST_SUITE_P(UnpackCommandTest, HostileArchivesTest, ::testing::ValuesIn(HostileCases()),
                         [](const ::testing::TestParamInfo<HostileCase> &row) { return std::string(row.param.name); });

// The archive inside its own output folder: the entry that would replace it creates nothing, the
// box names it, and the archive is as it was.
TEST_F(UnpackCommandTest, ArchiveInsideItsOwnOutputFolder)
{
    for (const bool rootIsItsFolder : {false, true}) {
        SCOPED_TRACE(rootIsItsFolder ? "the tree is its own folder" : "a hard link to it in the tree");
        const std::string entry = rootIsItsFolder ? "data.vfs" : "copy.vfs";
        start("before.txt\n" + entry + "\nafter.txt\n");
        VfsWriter writer;
        writer.add("before.txt", "before").add(entry, "over the archive").add("after.txt", "after");
        const std::string archive = folder().archive(writer);
        const std::string bytes = ReadFile(archive);
        const fs::path root = folder().dir() / "data";
        if (rootIsItsFolder) {
            ASSERT_TRUE(brimvale::testing::MakeLink(root.string(), ".", true));
        } else {
            fs::create_directories(root);
            ASSERT_TRUE(::CreateHardLinkA((root / "copy.vfs").string().c_str(), archive.c_str(), nullptr));
        }
        answers().chosenFile = archive;
        Choose(main(), kOpen1);

        const std::vector<ShownBox> boxes = answers().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Entry \"" + entry + "\" would overwrite the archive.");
        EXPECT_EQ(ReadFile(archive), bytes);
        EXPECT_EQ(ReadFile(root / "before.txt"), "before");
        EXPECT_FALSE(fs::exists(root / "after.txt"));
        EXPECT_FALSE(IsOpenHere(archive));
        EXPECT_TRUE(OpenEnabled(main()));
        brimvale::testing::RemoveSpecialFilesBelow(folder().dir().string());
    }
}

}  // namespace
}  // namespace brimvale::win32::testing
