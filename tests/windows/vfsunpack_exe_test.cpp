// vfsunpack.exe end to end, on the Windows examples: C:\Games\data.vfs and its tree, the names
// list beside the program, and the failures a Windows user meets.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "name_hash.h"
#include "hash_text.h"
#include "messages.h"
#include "platform.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"
#include "win32_support.h"

namespace brimvale {
namespace {

namespace fs = std::filesystem;
using testing::ProgramResult;
using testing::ReadFile;
using testing::SystemText;
using testing::TempDir;
using testing::VfsWriter;
using testing::WriteFile;

std::string Program()
{
    return platform::ExecutableFolder() + "vfsunpack.exe";
}

// Quotes the program's path, since its folder may contain spaces, but passes the arguments on
// untouched: a caller whose argument has spaces or is empty must quote it itself.
ProgramResult Vfsunpack(const std::string &arguments, const std::string &folder = std::string())
{
    std::string commandLine(1, '"');
    commandLine += Program();
    commandLine += "\" ";
    commandLine += arguments;
    return testing::RunProgram(commandLine, folder);
}

// The archive of the worked example, C:\Games\data.vfs, with a names list beside it; the folder
// is the test's own and is gone afterwards.
class VfsunpackExeTest : public ::testing::Test {
protected:
    // Builds the same start for each test: one entry whose name is in the list, one known only by
    // its hash, and one that is empty. The folder is a fixed path, so whatever C:\Games held
    // before is deleted and two runs at the same time would disturb each other.
    void SetUp() override
    {
        fs::remove_all(kGames);
        fs::create_directories(kGames);
        WriteFile(names, "textures/a.dds\r\nempty.bin\r\n");
        VfsWriter writer;
        writer.add("textures/a.dds", "texture bytes").add(0x0F11350Du, "unknown").add("empty.bin", "");
        writer.writeTo(archive);
    }
    void TearDown() override
    {
        std::error_code error;
        // A read-only file can resist deletion, and one of the failure cases leaves such a file,
        // so attributes are reset before the tree is removed. The error_code forms keep a missing
        // folder from throwing.
        for (const auto &item : fs::recursive_directory_iterator(kGames, error))
            ::SetFileAttributesA(item.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove_all(kGames, error);
    }

    static constexpr const char *kGames = "C:\\Games";
    const std::string archive = "C:\\Games\\data.vfs";
    const std::string names = "C:\\Games\\names.list";
    // The command most tests share. Options such as --out are appended to it, so they must begin
    // with a space.
    const std::string extract = "extract C:\\Games\\data.vfs --names C:\\Games\\names.list";
};

TEST_F(VfsunpackExeTest, TheWorkedExampleLandsBesideTheArchive)
{
    // The summary counts all three entries and their sizes: 13 + 7 + 0 = 20 bytes. Without --out
    // the tree goes into a folder named after the archive, data.vfs giving data.
    const ProgramResult result = Vfsunpack(extract);
    EXPECT_EQ(result.status, 0u) << result.err;
    // Standard output is text: its lines end with CR LF on Windows.
    EXPECT_EQ(result.out, "VFS Archive Successfully Unpacked. 3 entries, 20 bytes, in C:\\Games\\data\\\r\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(ReadFile("C:\\Games\\data\\textures\\a.dds"), "texture bytes");
    // An entry with no name in the list is filed under its hash, written as eight upper-case hex
    // digits.
    EXPECT_EQ(ReadFile("C:\\Games\\data\\__Unknown\\0F11350D"), "unknown");
    // file_size throws when the file is missing, so this also proves that an entry without content
    // still produces a file.
    EXPECT_EQ(fs::file_size("C:\\Games\\data\\empty.bin"), 0u);
}

TEST_F(VfsunpackExeTest, ListAndHashPrintTheReportsColumns)
{
    // The columns are name, offset in hex and size in decimal. The contents lie back to back: 0x2C
    // + 13 = 0x39, and 0x39 + 7 = 0x40, where the empty entry stands.
    ProgramResult result = Vfsunpack("list C:\\Games\\data.vfs --names C:\\Games\\names.list");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out,
              "textures/a.dds\t0000002C\t13\r\n__Unknown/0F11350D\t00000039\t7\r\nempty.bin\t00000040\t0\r\n");
    // Listing must not unpack anything, not even create the output folder.
    EXPECT_FALSE(fs::exists("C:\\Games\\data"));

    // Three arguments give three lines in the same order. The quoted pair passes an empty
    // argument, which must still get its own line instead of being dropped.
    result = Vfsunpack("hash a \"\" textures/a.dds");
    EXPECT_EQ(result.out, "E40C292C\r\n811C9DC5\r\nA1BEF53E\r\n");
}

TEST_F(VfsunpackExeTest, FailuresEndTheRunWithTheSystemsText)
{
    // Each case puts an obstacle in the output tree before the run and names the message expected
    // from it. The lambdas capture nothing, which is what lets them convert to plain function
    // pointers.
    struct Case {
        const char *label;
        void (*prepare)();
        std::string message;
    };
    const Case cases[] = {
        {"a read-only file is not replaced",
         [] {
             // The target of the first entry already exists and is read-only, so creating it is
             // denied.
             fs::create_directories("C:\\Games\\data\\textures");
             WriteFile("C:\\Games\\data\\textures\\a.dds", "keep");
             ::SetFileAttributesA("C:\\Games\\data\\textures\\a.dds", FILE_ATTRIBUTE_READONLY);
         },
         "Cannot create file \"C:\\Games\\data\\textures\\a.dds\". " + SystemText(ERROR_ACCESS_DENIED)},
        {"a file in the way of a folder",
         [] {
             // A plain file holds the name the folder textures needs, so the path to a.dds cannot
             // exist.
             fs::create_directories("C:\\Games\\data");
             WriteFile("C:\\Games\\data\\textures", "keep");
         },
         "Cannot create file \"C:\\Games\\data\\textures\\a.dds\". " + SystemText(ERROR_PATH_NOT_FOUND)},
    };
    for (const Case &c : cases) {
        // Each round starts from a fresh fixture. TearDown has to come first because it clears the
        // read-only attribute, which SetUp's own remove_all does not do.
        TearDown();
        SetUp();
        c.prepare();
        const ProgramResult result = Vfsunpack(extract);
        EXPECT_EQ(result.status, 1u) << c.label;
        EXPECT_EQ(result.err, "vfsunpack: " + c.message + ".\r\n") << c.label;
        EXPECT_EQ(result.out, "") << c.label;
        // The run ends at the first entry: nothing after it is written.
        EXPECT_FALSE(fs::exists("C:\\Games\\data\\__Unknown")) << c.label;
    }
    // The loop resets the folder only at the start of a round, so the last case's tree is still
    // here and its blocking file can be checked for its old content.
    EXPECT_EQ(ReadFile("C:\\Games\\data\\textures"), "keep");
}

TEST_F(VfsunpackExeTest, AnArchiveHeldOpenElsewhereIsRefused)
{
    // This handle lets others read, yet the program is still refused: it opens the archive without
    // sharing, which conflicts with a reader that is already there. The handle is closed before
    // the checks, so TearDown can delete the file.
    const HANDLE other = ::CreateFileA(archive.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    const ProgramResult result = Vfsunpack(extract);
    ::CloseHandle(other);
    EXPECT_EQ(result.status, 1u);
    EXPECT_EQ(result.err,
              "vfsunpack: Cannot open file \"C:\\Games\\data.vfs\". " + SystemText(ERROR_SHARING_VIOLATION) + ".\r\n");
    EXPECT_FALSE(fs::exists("C:\\Games\\data"));
}

TEST_F(VfsunpackExeTest, TheNamesListLiesBesideTheProgram)
{
    // A copy of the program in a folder of its own, with its library.
    fs::create_directories("C:\\Games\\bin\\Projects");
    // Running a copy lets the test create and change Projects\FileNames.list without touching the
    // folder of the real program.
    fs::copy_file(Program(), "C:\\Games\\bin\\vfsunpack.exe");
    fs::copy_file(platform::ExecutableFolder() + "Oxlib.dll", "C:\\Games\\bin\\Oxlib.dll");
    const std::string program = "C:\\Games\\bin\\vfsunpack.exe";

    // Missing: a warning naming its full path, and every entry is unknown.
    ProgramResult result = testing::RunProgram(program + " list C:\\Games\\data.vfs", "C:\\Games");
    // A missing default list is only a warning: the status stays 0 and the listing is still
    // printed. The run starts in C:\Games while the path in the message lies under bin, so the
    // list is looked up from the program's folder, not the current one.
    EXPECT_EQ(result.status, 0u);
    EXPECT_EQ(result.err, "vfsunpack: warning: Cannot open file \"C:\\Games\\bin\\Projects\\FileNames.list\". " +
                              SystemText(ERROR_FILE_NOT_FOUND) + ".\r\n");
    // 19 characters cover the folder prefix (10), the hash (8) and the tab. The hash is the one
    // that the hash command prints for textures/a.dds.
    EXPECT_EQ(result.out.substr(0, 19), "__Unknown/A1BEF53E\t");

    // With the list in place the same command names the entry and the warning is gone.
    WriteFile("C:\\Games\\bin\\Projects\\FileNames.list", "textures/a.dds\r\n");
    result = testing::RunProgram(program + " list C:\\Games\\data.vfs", "C:\\Games");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.substr(0, 15), "textures/a.dds\t");
}

TEST_F(VfsunpackExeTest, TheLibraryBesideTheProgramDecidesWhatGuessFinds)
{
    // One entry has the hash that a library folding case gives "Sounds/BGM_07.ogg", the other
    // FNV-1a's hash of "Sounds/BGM_42.ogg".
    VfsWriter writer;
    // This replaces the fixture's archive. The template's candidates are spelled with capitals, so
    // the lower-case entry can match only when the library folds case, and the mixed-case entry
    // only when it does not.
    writer.add("sounds/bgm_07.ogg", "OggS").add("Sounds/BGM_42.ogg", "OggS");
    writer.writeTo(archive);
    // Starts with a space so that it can follow either the arguments of Vfsunpack or a bare
    // program path.
    const std::string guess =
        " guess C:\\Games\\data.vfs --names C:\\Games\\names.list --template Sounds/BGM_{00..99}.ogg";
    ProgramResult result = Vfsunpack(guess);
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "Sounds/BGM_42.ogg\r\n");

    // A copy of the program beside the other library: its hashes decide.
    fs::create_directories("C:\\Games\\bin");
    fs::copy_file(Program(), "C:\\Games\\bin\\vfsunpack.exe");
    // Windows looks for a DLL in the program's own folder first, so swapping the file beside the
    // copy is enough to change the hashes. The archive and the command stay the same, yet the find
    // moves from 42 to 07.
    fs::copy_file(platform::ExecutableFolder() + "folding-oxlib\\Oxlib.dll", "C:\\Games\\bin\\Oxlib.dll");
    result = testing::RunProgram("C:\\Games\\bin\\vfsunpack.exe" + guess, "C:\\Games");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "Sounds/BGM_07.ogg\r\n");
    // The run with the other library must also carry this note; the find itself still goes to
    // standard output alone.
    EXPECT_NE(result.err.find(cli::kSlowLibraryNote), std::string::npos) << result.err;
}

TEST_F(VfsunpackExeTest, ARelativeArchiveAndAnotherRoot)
{
    // Relative paths are resolved against the folder the run starts in, and the output still lands
    // beside the archive.
    ProgramResult result = Vfsunpack("extract data.vfs --names names.list --quiet", "C:\\Games");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(ReadFile("C:\\Games\\data\\textures\\a.dds"), "texture bytes");

    // --out replaces the default folder entirely. Neither elsewhere nor deep exists yet, so both
    // have to be created, and the summary adds the closing backslash that the option lacks.
    result = Vfsunpack(extract + " --out C:\\Games\\elsewhere\\deep");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out,
              "VFS Archive Successfully Unpacked. 3 entries, 20 bytes, in C:\\Games\\elsewhere\\deep\\\r\n");
    EXPECT_EQ(ReadFile("C:\\Games\\elsewhere\\deep\\__Unknown\\0F11350D"), "unknown");
}

TEST_F(VfsunpackExeTest, TheArchiveInItsOwnTreeIsNeverOverwritten)
{
    // Its own name with the output in its own folder, and an NTFS hard link to it in the tree.
    struct Case {
        const char *label;
        const char *entry;
        const char *out;
    };
    // In the first case the output path is the archive's own path. In the second the path differs
    // but leads to the same file, so comparing names would not notice it.
    const Case cases[] = {
        {"its own name", "data.vfs", " --out C:\\Games"},
        {"a hard link to it", "copy.vfs", ""},
    };
    for (const Case &c : cases) {
        TearDown();
        SetUp();
        VfsWriter writer;
        // The risky entry sits between two harmless ones, so the checks can tell that the run
        // stopped there and did not skip it and go on.
        writer.add("first.bin", "first").add(c.entry, "would destroy the archive").add("last.bin", "last");
        writer.writeTo(archive);
        // The entry's name has to be in the list; otherwise it would be unpacked under __Unknown
        // by its hash and never reach the archive's path.
        WriteFile(names, std::string("first.bin\r\nlast.bin\r\n") + c.entry + "\r\n");
        fs::create_directories("C:\\Games\\data");
        // The link can be made only after the archive has been written, since it needs an existing
        // file to point to.
        ASSERT_TRUE(::CreateHardLinkA("C:\\Games\\data\\copy.vfs", archive.c_str(), nullptr));
        const std::string before = ReadFile(archive);
        const ProgramResult result = Vfsunpack(extract + c.out);
        EXPECT_EQ(result.status, 1u) << c.label;
        EXPECT_EQ(result.err, std::string("vfsunpack: Entry \"") + c.entry + "\" would overwrite the archive.\r\n")
            << c.label;
        EXPECT_EQ(ReadFile(archive), before) << c.label;
        // An empty out means the default folder, so the place where last.bin would have landed
        // depends on the case.
        EXPECT_FALSE(fs::exists(std::string(c.out[0] != 0 ? "C:\\Games" : "C:\\Games\\data") + "\\last.bin"))
            << c.label;
    }
}

TEST_F(VfsunpackExeTest, APipeOrADeviceAsTheArchiveIsRefusedAtOnce)
{
    // Nothing is read from them, so nothing waits: the pipe's server never writes.
    const std::string pipeName = "\\\\.\\pipe\\vfsunpack-test-" + std::to_string(::GetCurrentProcessId());
    // An outbound pipe lets a client open it for reading, so a program that tried to read would
    // hang here instead of failing.
    const HANDLE pipe = ::CreateNamedPipeA(pipeName.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE, 1, 4096, 4096, 0,
                                           nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const std::string &path : {pipeName, std::string("NUL")}) {
        const ProgramResult result = Vfsunpack("list " + path + " --names C:\\Games\\names.list");
        EXPECT_EQ(result.status, 1u) << path;
        // The message shows the full path even for these names, so the expected text goes through
        // FullPath as well.
        EXPECT_EQ(result.err, "vfsunpack: Cannot open file \"" + platform::FullPath(path) + "\". " +
                                  SystemText(ERROR_NOT_SUPPORTED) + ".\r\n")
            << path;
        EXPECT_EQ(result.out, "") << path;
    }
    ::CloseHandle(pipe);
}

TEST_F(VfsunpackExeTest, APathLongerThanTheSystemTakesFailsAtOnce)
{
    // 130 times "d/" is 260 characters, and "x.bin" makes 265. With the 14 of "C:\Games\data\" in
    // front the path has 279, more than the 260 of MAX_PATH.
    std::string deep;  // beyond MAX_PATH, a name short enough for every folder on the way
    for (int i = 0; i < 130; ++i)
        deep += "d/";
    deep += "x.bin";
    VfsWriter writer;
    writer.add(deep, "too deep");
    writer.writeTo(archive);
    WriteFile(names, deep + "\r\n");
    const ProgramResult result = Vfsunpack(extract);
    EXPECT_EQ(result.status, 1u);
    std::string path = "C:\\Games\\data\\" + deep;
    // The archive's name uses forward slashes, while the message shows the path as Windows writes
    // it.
    for (char &ch : path)
        ch = ch == '/' ? '\\' : ch;
    EXPECT_EQ(result.err, "vfsunpack: Cannot create file \"" + path + "\". " + SystemText(ERROR_FILENAME_EXCED_RANGE) +
                              ".\r\n");
    // The length is refused before any folder is made, so no partial chain of folders is left
    // behind.
    EXPECT_FALSE(fs::exists("C:\\Games\\data"));
}

TEST_F(VfsunpackExeTest, TheNamesListComesFromAPipeToItsEnd)
{
    // Far more than a pipe holds at once, with the names that matter at the very end.
    std::string list;
    // The lines add up to about 269 KB. If reading stopped early, the two real names after them
    // would be lost and their entries listed as unknown.
    for (int i = 0; i < 20000; ++i)
        list += "filler/" + std::to_string(i) + "\r\n";
    list += "textures/a.dds\r\nempty.bin\r\n";
    // A names argument of "-" stands for standard input, which is fed from the list string.
    const ProgramResult result =
        testing::RunProgram("\"" + Program() + "\" list C:\\Games\\data.vfs --names -", std::string(), &list);
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out,
              "textures/a.dds\t0000002C\t13\r\n__Unknown/0F11350D\t00000039\t7\r\nempty.bin\t00000040\t0\r\n");
}

// Names found for unknown entries: the same commands as on Linux, with Windows line ends.
TEST_F(VfsunpackExeTest, TheSearchCommandsFindTheUnknownNames)
{
    // "costarring" and "liquid" share their hash: made on purpose to collide.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    // The name as 16-bit little-endian text, each character followed by a zero byte. Placed inside
    // the ogg entry, it makes the scan prove that it finds wide strings as well as plain ones.
    std::string wide;
    for (const char c : std::string("strings\\menu.txt"))
        wide += std::string(1, c) + '\0';
    VfsWriter writer;
    writer.add("scripts/main.lua", "load(\"sounds/bgm_07.ogg\")\n")
        .add("sounds/bgm_07.ogg", "OggS" + wide)
        .add("strings\\menu.txt", "plain text\r\n")
        .add("liquid", "x");
    writer.writeTo(archive);
    // Only the script is named, which leaves three of the four entries unknown. No command below
    // writes to this list, so each later run starts again from the same three.
    WriteFile(names, "scripts/main.lua\r\n");
    const std::string on = " C:\\Games\\data.vfs --names C:\\Games\\names.list";

    ProgramResult result = Vfsunpack("unknown" + on);
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_NE(result.out.find("\tOGG\r\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("\tTEXT\r\n"), std::string::npos) << result.out;
    EXPECT_EQ(result.err, "1 of 4 entries named (25.0%), 3 unknown hashes\r\n");

    result = Vfsunpack("scan" + on);
    EXPECT_EQ(result.status, 0u) << result.err;
    // The second column is the entry in which the name was found. The wide string lies in an entry
    // that is itself still unknown, so that source appears under its hash.
    EXPECT_EQ(result.out, "sounds/bgm_07.ogg\tscripts/main.lua\r\nstrings\\menu.txt\t__Unknown/" +
                              HashText(HashName("sounds/bgm_07.ogg")) + "\r\n");

    // The range k..n gives four candidates, and only the one with m matches an entry.
    result = Vfsunpack("guess" + on + " --template strings\\{k..n}enu.txt");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_EQ(result.out, "strings\\menu.txt\r\n");
    // rfind with position 0 tests for a prefix; the rest of the line is left open.
    EXPECT_EQ(result.err.rfind("vfsunpack: 4 candidates, 3 unknown hashes, ", 0), 0u) << result.err;

    result = Vfsunpack("match" + on + " nothing costarring liquid");
    EXPECT_EQ(result.status, 0u) << result.err;
    // The entry was stored as "liquid", but the hash cannot tell the two apart: the first
    // candidate that fits is taken and the later one is reported as a collision.
    EXPECT_EQ(result.out, "costarring\r\n");
    EXPECT_EQ(result.err, "vfsunpack: 3 candidates, 3 unknown hashes; chance finds expected: less than 0.01\r\n"
                          "vfsunpack: collision: \"liquid\" has the hash " + HashText(HashName("liquid")) +
                              " of \"costarring\"\r\n");

    result = Vfsunpack("list" + on + " --unknown");
    EXPECT_EQ(result.out.rfind("__Unknown/", 0), 0u) << result.out;
    EXPECT_EQ(result.out.find("scripts"), std::string::npos);

    result = Vfsunpack("extract" + on + " --only __Unknown/* --quiet");
    EXPECT_EQ(result.status, 0u) << result.err;
    EXPECT_FALSE(fs::exists("C:\\Games\\data\\scripts"));
    // Still filed under its hash, because the finds above were printed but not added to the names
    // list.
    EXPECT_EQ(ReadFile("C:\\Games\\data\\__Unknown\\" + HashText(HashName("liquid"))), "x");

    result = Vfsunpack("guess --help");
    EXPECT_EQ(result.status, 0u);
    EXPECT_EQ(result.out.rfind("Usage: vfsunpack guess ", 0), 0u);
}

// Two archives searched at once, in parts, the finds added to a list with Windows line ends.
TEST_F(VfsunpackExeTest, SearchesOverTwoArchivesAddTheirFindsToAList)
{
    // Neither name is in names.list, so this archive contributes two unknown hashes to the one
    // from data.vfs.
    VfsWriter patch;
    patch.add("sounds/bgm_03.ogg", "OggS").add("textures/b.dds", "DDS ");
    patch.writeTo("C:\\Games\\patch.vfs");
    const std::string both = " C:\\Games\\data.vfs C:\\Games\\patch.vfs --names C:\\Games\\names.list";

    ProgramResult result = Vfsunpack("unknown" + both);
    EXPECT_EQ(result.status, 0u) << result.err;
    // The percentage is cut off, not rounded: 2 of 3 shows as 66.6. The total counts entries over
    // both archives, 2 of 5, and does not average the two percentages.
    EXPECT_EQ(result.err, "C:\\Games\\data.vfs: 2 of 3 entries named (66.6%), 1 unknown hash\r\n"
                          "C:\\Games\\patch.vfs: 0 of 2 entries named (0.0%), 2 unknown hashes\r\n"
                          "all archives: 2 of 5 entries named (40.0%), 3 unknown hashes\r\n");

    // A new list takes the system's line end; a find already in it is not added again.
    const std::string list = "C:\\Games\\finds.list";
    // Two parts split the 100 candidates into 50 each. Part 1 runs twice, so anything it finds is
    // offered to the list again, and the list must still end with a single line.
    for (const char *part : {"1/2", "1/2", "2/2"}) {
        result = Vfsunpack("guess" + both + " --template sounds/bgm_{00..99}.ogg --part " + part + " --add-to " + list);
        EXPECT_EQ(result.status, 0u) << result.err;
        const std::string told = std::string("vfsunpack: 50 candidates of 100 (part ") + part + "), ";
        // The count stays at 3 in each round because the finds go to finds.list, while the names
        // come from names.list.
        EXPECT_EQ(result.err.rfind(told + "3 unknown hashes in 2 archives, ", 0), 0u) << result.err;
    }
    EXPECT_EQ(ReadFile(list), "sounds/bgm_03.ogg\r\n");
    // A later find is appended after the existing line; the earlier content is kept.
    result = Vfsunpack("match" + both + " textures/b.dds --add-to " + list);
    EXPECT_EQ(result.out, "textures/b.dds\r\n");
    EXPECT_EQ(ReadFile(list), "sounds/bgm_03.ogg\r\ntextures/b.dds\r\n");

    // An archive is never written, even when named as the list: held open without sharing for
    // the run, it cannot even be opened to be looked at.
    const std::string before = ReadFile("C:\\Games\\patch.vfs");
    result = Vfsunpack("match" + both + " textures/b.dds --add-to C:\\Games\\patch.vfs");
    EXPECT_EQ(result.status, 1u);
    EXPECT_NE(result.err.find("C:\\Games\\patch.vfs"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile("C:\\Games\\patch.vfs"), before);
}

}  // namespace
}  // namespace brimvale
