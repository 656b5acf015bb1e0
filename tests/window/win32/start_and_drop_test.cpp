// The window started with an archive, and files dropped onto it: each unpacked as File > Open
// would with the archive chosen, once the window is up, and only when Open could be chosen.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "win32_test_fixture.h"

namespace brimvale::win32::testing {
namespace {

namespace fs = std::filesystem;
using brimvale::testing::ReadFile;
using brimvale::testing::VfsWriter;

const std::string kNames = "readme.txt\ntextures/a.dds\nsounds/wind.wav\n";
constexpr auto kPatience = std::chrono::seconds(120);

bool TakesDrops(HWND window)
{
    return (::GetWindowLongA(window, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) != 0;
}

// What the shell hands a window that files are dropped on: their paths in the system's code page.
HDROP DroppedFiles(const std::vector<std::string> &paths)
{
    std::string list;
    for (const std::string &path : paths)
        list += path + '\0';
    list += '\0';
    const HGLOBAL memory = ::GlobalAlloc(GHND, sizeof(DROPFILES) + list.size());
    auto *files = static_cast<DROPFILES *>(::GlobalLock(memory));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = FALSE;
    std::copy(list.begin(), list.end(), reinterpret_cast<char *>(files + 1));
    ::GlobalUnlock(memory);
    return static_cast<HDROP>(memory);
}

// Drops the files on the window as the shell does, and returns once the window has handled them.
void Drop(HWND window, const std::vector<std::string> &paths)
{
    ::SendMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles(paths)), 0);
}

class StartAndDropTest : public WindowsTest {
protected:
    void SetUp() override { start(kNames); }
};

// As the program starts with an archive: the run begins in the message loop, once the names are
// indexed and the window is shown, and ends as File > Open's would; no dialog comes up.
TEST_F(StartAndDropTest, StartedWithAnArchive)
{
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "archive present" : "archive missing");
        restart();
        fs::create_directories(folder().dir() / "my games");
        const std::string archive = folder().path() + (present ? "my games\\data 1.vfs" : "my games\\missing.vfs");
        if (present)
            VfsWriter().add("readme.txt", "started").writeTo(archive);
        bool shownAtBox = false;
        std::string recordsAtBox;
        answers().onBox = [&](const ShownBox &) {
            shownAtBox = ::IsWindowVisible(main()) != FALSE;
            recordsAtBox = PanelText(main(), 0);
        };

        tpMain().openArchiveLater(archive);
        EXPECT_TRUE(ReportRows(main()).empty()) << "nothing before the message loop runs";
        ProcessPendingMessages();
        answers().settle();

        const std::vector<ShownBox> boxes = answers().boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(shownAtBox);
        EXPECT_EQ(recordsAtBox, "Base Records: 3");
        EXPECT_EQ(answers().fileDialogs(), 0);
        if (present) {
            EXPECT_EQ(boxes[0].text, "VFS Archive Successfully Unpacked.");
            EXPECT_EQ(ReportRows(main()), std::vector<std::string>{"readme.txt | 00000014 | 7"});
            EXPECT_EQ(ReadFile(folder().dir() / "my games" / "data 1" / "readme.txt"), "started");
            EXPECT_EQ(boxes[0].owner, main());
        } else {
            // Shown by the general error handler, as any failure of File > Open.
            EXPECT_EQ(boxes[0].text.rfind("Cannot open file \"" + archive + "\". ", 0), 0u) << boxes[0].text;
        }
        EXPECT_TRUE(TakesDrops(main()));
    }
}

// One file dropped anywhere on the window (the shell hands it to the main window) is unpacked as
// File > Open would.
TEST_F(StartAndDropTest, DropOnTheWindow)
{
    EXPECT_TRUE(TakesDrops(main()));
    const std::string archive = folder().archive(VfsWriter().add("readme.txt", "dropped"), "data 1.vfs");
    Drop(main(), {archive});
    answers().settle();
    const std::vector<ShownBox> boxes = answers().boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "VFS Archive Successfully Unpacked.");
    EXPECT_EQ(ReadFile(folder().dir() / "data 1" / "readme.txt"), "dropped");
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(answers().fileDialogs(), 0);
    EXPECT_TRUE(TakesDrops(main()));
}

// The window unpacks one archive at a time: a drop of several opens none.
TEST_F(StartAndDropTest, DropOfSeveralFilesIsRefused)
{
    const std::string first = folder().archive(VfsWriter().add("readme.txt", "1"), "first.vfs");
    const std::string second = folder().archive(VfsWriter().add("readme.txt", "2"), "second.vfs");
    Drop(main(), {first, second});
    ProcessPendingMessages();
    EXPECT_TRUE(answers().boxes().empty());
    EXPECT_FALSE(fs::exists(folder().dir() / "first"));
    EXPECT_FALSE(fs::exists(folder().dir() / "second"));
}

// While a run goes on the window takes no drops, and one that arrives all the same starts no
// second run.
TEST_F(StartAndDropTest, DropDuringARun)
{
    answers().chosenFile = folder().archive(VfsWriter().add("readme.txt", "1").add("textures/a.dds", "2"));
    const std::string other = folder().archive(VfsWriter().add("readme.txt", "other"), "other.vfs");
    std::optional<bool> takesDropsDuringRun;
    atFirstTurn([&] {
        takesDropsDuringRun = TakesDrops(main());
        Drop(main(), {other});
    });
    Choose(main(), kOpen1);
    answers().settle();
    EXPECT_EQ(takesDropsDuringRun, std::optional<bool>(false));
    EXPECT_EQ(answers().boxes().size(), 1u);
    EXPECT_EQ(ReportRows(main()).size(), 2u);
    EXPECT_FALSE(fs::exists(folder().dir() / "other"));
    EXPECT_TRUE(TakesDrops(main()));
}

// A modal window holds the main window, so File > Open cannot be chosen; nor is a drop taken.
TEST_F(StartAndDropTest, DropWhileAModalWindowIsUp)
{
    const std::string archive = folder().archive(VfsWriter().add("readme.txt", "x"));
    // Sent from the thread that answers the About window, which waits for the drop to be handled:
    // a drop taken would run while it waits, and its box would find no one to answer it.
    bool handled = false;
    answers().onAbout = [&](HWND) {
        DWORD_PTR result = 0;
        handled = ::SendMessageTimeoutA(main(), WM_DROPFILES, reinterpret_cast<WPARAM>(DroppedFiles({archive})), 0,
                                        SMTO_NORMAL, 10000, &result) != 0;
        return false;
    };
    Choose(main(), kAbout1);
    answers().settle();
    EXPECT_TRUE(handled) << "the drop ran a command while the About window was up";
    EXPECT_EQ(answers().abouts(), 1);
    ProcessPendingMessages();
    EXPECT_TRUE(answers().boxes().empty());
    EXPECT_FALSE(fs::exists(folder().dir() / "data"));
}

// --- The program itself, started with arguments as Explorer starts it ---------------------------

// A program of this build started in a folder of its own, with the names list, and watched
// from here.
class StartedProgram {
public:
    StartedProgram(const ProgramFolder &folder, const std::string &arguments)
    {
        char self[MAX_PATH] = {};
        ::GetModuleFileNameA(nullptr, self, MAX_PATH);
        const fs::path built = fs::path(self).parent_path();
        for (const char *file : {"brimvale-vfs-unpacker.exe", "Oxlib.dll"})
            fs::copy_file(built / file, folder.dir() / file, fs::copy_options::overwrite_existing);
        const std::string program = folder.path() + "brimvale-vfs-unpacker.exe";
        std::string line = "\"" + program + "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                              &m_process))
            throw std::runtime_error("cannot start " + program);
    }
    ~StartedProgram()
    {
        if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(m_process.hProcess, 1);
        ::CloseHandle(m_process.hThread);
        ::CloseHandle(m_process.hProcess);
    }
    StartedProgram(const StartedProgram &) = delete;
    StartedProgram &operator=(const StartedProgram &) = delete;

    // The first box the program shows, and whether its main window was up then. Another
    // process's windows can only be looked for.
    std::optional<ShownBox> waitForBox(bool &mainShown) const
    {
        const auto until = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < until) {
            mainShown = false;
            std::optional<ShownBox> box;
            for (const HWND window : TopWindows(0, m_process.dwProcessId)) {
                mainShown |= ClassOf(window) == TpMain::kClassName;
                if (IsDialogWindow(window) && ::GetDlgItem(window, 0xFFFF) != nullptr)
                    box = ReadBox(window);
            }
            if (box)
                return box;
            if (::WaitForSingleObject(m_process.hProcess, 0) == WAIT_OBJECT_0)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return std::nullopt;
    }
    // Its exit status once it has ended, or nothing if it does not end in time.
    std::optional<DWORD> waitForEnd() const
    {
        if (::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(kPatience / std::chrono::milliseconds(1))) !=
            WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 1;
        ::GetExitCodeProcess(m_process.hProcess, &status);
        return status;
    }

private:
    PROCESS_INFORMATION m_process{};
};

// Explorer starts the program with the archive's path, quoted, for an archive opened with it or
// dropped on it: the window comes up and unpacks it, and the program ends as usual.
TEST_F(StartAndDropTest, ProgramStartedWithAnArchive)
{
    fs::create_directories(folder().dir() / "my games");
    const std::string archive = folder().path() + "my games\\data 1.vfs";
    VfsWriter().add("readme.txt", "started").writeTo(archive);
    StartedProgram program(folder(), "\"" + archive + "\"");
    bool mainShown = false;
    const std::optional<ShownBox> box = program.waitForBox(mainShown);
    ASSERT_TRUE(box);
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(box->title, "Information");
    EXPECT_EQ(box->text, "VFS Archive Successfully Unpacked.");
    EXPECT_EQ(ClassOf(box->owner), TpMain::kClassName);
    EXPECT_EQ(ReadFile(folder().dir() / "my games" / "data 1" / "readme.txt"), "started");
    const HWND owner = box->owner;
    PressButton(box->window, IDOK);
    ::PostMessageA(owner, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForEnd(), std::optional<DWORD>(0));
}

struct RefusedCommandLine {
    const char *label;
    std::string arguments;
    DWORD status;
    std::string firstLine;  // of the box's text
};

class CommandLineTest : public StartAndDropTest, public ::testing::WithParamInterface<RefusedCommandLine> {};

// The help and a usage error come in a box of their own, and the window never comes up.
TEST_P(CommandLineTest, IsAnsweredInABoxWithoutTheWindow)
{
    StartedProgram program(folder(), GetParam().arguments);
    bool mainShown = false;
    const std::optional<ShownBox> box = program.waitForBox(mainShown);
    ASSERT_TRUE(box);
    EXPECT_FALSE(mainShown);
    EXPECT_EQ(box->title, "Brimvale VFS Unpacker");
    EXPECT_EQ(box->text.substr(0, box->text.find('\n')), GetParam().firstLine);
    EXPECT_NE(box->text.find("Usage: brimvale-vfs-unpacker [ARCHIVE]"), std::string::npos) << box->text;
    PressButton(box->window, IDOK);
    EXPECT_EQ(program.waitForEnd(), std::optional<DWORD>(GetParam().status));
}

INSTANTIATE_TEST_SUITE_P(
    StartAndDropTest, CommandLineTest,
    ::testing::Values(
        RefusedCommandLine{"help", "--help", 0, "Usage: brimvale-vfs-unpacker [ARCHIVE]"},
        RefusedCommandLine{"unknown_option", "--verbose", 2, "brimvale-vfs-unpacker: unrecognized option '--verbose'"},
        RefusedCommandLine{"two_archives", "a.vfs \"b c.vfs\"", 2,
                           "brimvale-vfs-unpacker: too many archives (2): the window unpacks one at a time"}),
    [](const ::testing::TestParamInfo<RefusedCommandLine> &test) { return std::string(test.param.label); });

}  // namespace
}  // namespace brimvale::win32::testing
