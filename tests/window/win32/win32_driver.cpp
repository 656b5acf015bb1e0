// Drives the Win32 window program from another process, as a user would: File > Open from the
// menu, the path typed into the real open dialog, the real message boxes read and answered.
//
//   brimvale-win32-driver make-archive ARCHIVE COUNT FOLDER
//       writes an archive of COUNT small entries, and their names as FOLDER\Projects\FileNames.list
//   brimvale-win32-driver unpack PROGRAM ARCHIVE
//       starts PROGRAM, unpacks ARCHIVE through File > Open, prints each box as "box TITLE: TEXT",
//       then "run_ms N" (from the dialog's OK to the closing box), closes the window and prints
//       "exit N"; succeeds when the run ended with the success box and the program with 0
//   brimvale-win32-driver show PROGRAM ARCHIVE TYPED PICTURE
//       the same, then types TYPED into the hash field and saves the window, frame included, as
//       a 24-bit BMP file PICTURE
//   brimvale-win32-driver bench PROGRAM VFSUNPACK ARCHIVE REPEATS
//       the window's run against `VFSUNPACK extract ARCHIVE --names LIST --quiet`, where LIST is
//       the names list beside PROGRAM: both write the tree beside the archive, first once
//       untimed (the two trees must be the same), then REPEATS times each in turn, the tree
//       removed after every run; prints each time and the medians (see bench/win32_gui_vs_cli.sh)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "support/vfs_writer.h"
#include "win32_windows.h"

namespace {

using namespace brimvale::win32::testing;

constexpr int kOpen1 = 101;            // File > Open
constexpr int kHashStringId = 201;     // the hash field
constexpr DWORD kPatienceMs = 600000;  // for any one thing to come up, a long run's end included

int Usage()
{
    std::fprintf(stderr,
                 "usage: brimvale-win32-driver make-archive ARCHIVE COUNT FOLDER\n"
                 "       brimvale-win32-driver unpack PROGRAM ARCHIVE\n"
                 "       brimvale-win32-driver show PROGRAM ARCHIVE TYPED PICTURE\n"
                 "       brimvale-win32-driver bench PROGRAM VFSUNPACK ARCHIVE REPEATS\n");
    return 2;
}

int MakeArchive(const std::string &archive, long count, const std::string &folder)
{
    namespace fs = std::filesystem;
    fs::create_directories(fs::path(folder) / "Projects");
    std::ofstream names(fs::path(folder) / "Projects" / "FileNames.list", std::ios::binary | std::ios::trunc);
    brimvale::testing::VfsWriter writer;
    for (long i = 0; i < count; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "bench/dir%03ld/file%06ld.dat", i % 100, i);
        names << name << "\r\n";
        writer.add(name, std::string(static_cast<std::size_t>(16 + i % 97), static_cast<char>('a' + i % 26)));
    }
    names.close();
    writer.writeTo(archive);
    return names ? 0 : 1;
}

double NowMs()
{
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// Waits for the first visible top-level window of the process that `wanted` accepts.
template <class Wanted>
HWND WaitForWindow(DWORD process, Wanted wanted)
{
    const double until = NowMs() + kPatienceMs;
    while (NowMs() < until) {
        for (const HWND window : TopWindows(0, process)) {
            if (wanted(window))
                return window;
        }
        ::Sleep(2);
    }
    return nullptr;
}

// Saves what the screen shows of the window as a bottom-up 24-bit BMP file.
bool SavePicture(HWND window, const std::string &path)
{
    RECT place{};
    ::GetWindowRect(window, &place);
    const int width = place.right - place.left;
    const int height = place.bottom - place.top;
    const HDC screen = ::GetDC(nullptr);
    const HDC memory = ::CreateCompatibleDC(screen);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = ::SelectObject(memory, bitmap);
    ::BitBlt(memory, 0, 0, width, height, screen, place.left, place.top, SRCCOPY);
    ::SelectObject(memory, previous);

    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
    std::vector<char> pixels(stride * static_cast<std::size_t>(height));
    ::GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO *>(&info),
                DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(memory);
    ::ReleaseDC(nullptr, screen);

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;  // "BM"
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = static_cast<DWORD>(file.bfOffBits + pixels.size());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info), sizeof info);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
    return static_cast<bool>(out);
}

// What a run of the window took: from the open dialog's OK to the box that ends the run, and the
// whole process from its start to its end.
struct WindowRun {
    double runMs = 0;
    double processMs = 0;
};

int Drive(const std::string &program, const std::string &archive, const std::string *typed,
          const std::string *picture, WindowRun *timing = nullptr)
{
    const double startedAt = NowMs();
    const auto unpackedText = [](const ShownBox &shown) { return shown.text == "VFS Archive Successfully Unpacked."; };
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string line = "\"" + program + "\"";
    if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return 1;
    }
    const DWORD id = process.dwProcessId;
    const HWND main = WaitForWindow(id, [](HWND window) { return ClassOf(window) == "TpMain"; });
    if (main == nullptr) {
        std::fprintf(stderr, "the main window did not come up\n");
        ::TerminateProcess(process.hProcess, 1);
        return 1;
    }

    ::PostMessageA(main, WM_COMMAND, kOpen1, 0);
    const HWND dialog = WaitForWindow(id, IsOpenDialog);
    if (dialog == nullptr) {
        std::fprintf(stderr, "the open dialog did not come up\n");
        ::TerminateProcess(process.hProcess, 1);
        return 1;
    }
    const double chosenAt = NowMs();
    AnswerOpenDialog(dialog, &archive);
    const HWND box = WaitForWindow(id, [&](HWND window) { return IsDialogWindow(window) && window != dialog; });
    const double endedAt = NowMs();
    bool unpacked = false;
    if (box != nullptr) {
        const ShownBox shown = ReadBox(box);
        if (timing == nullptr || !unpackedText(shown))
            std::printf("box %s: %s\n", shown.title.c_str(), shown.text.c_str());
        unpacked = unpackedText(shown);
        PressButton(box, IDOK);
    } else {
        std::fprintf(stderr, "no box came up after the run\n");
    }
    if (timing == nullptr)
        std::printf("run_ms %.0f\n", endedAt - chosenAt);

    if (typed != nullptr) {
        ::SendMessageA(::GetDlgItem(main, kHashStringId), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(typed->c_str()));
        ::SetForegroundWindow(main);
        ::Sleep(500);  // let the window draw itself
        if (!SavePicture(main, *picture)) {
            std::fprintf(stderr, "cannot write %s\n", picture->c_str());
            unpacked = false;
        }
    }

    ::PostMessageA(main, WM_CLOSE, 0, 0);
    DWORD status = 1;
    if (::WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "the program did not end\n");
        ::TerminateProcess(process.hProcess, 1);
    }
    ::GetExitCodeProcess(process.hProcess, &status);
    if (timing == nullptr || status != 0)
        std::printf("exit %lu\n", status);
    std::fflush(stdout);
    if (timing != nullptr) {
        timing->runMs = endedAt - chosenAt;
        timing->processMs = NowMs() - startedAt;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return unpacked && status == 0 ? 0 : 1;
}

// Runs a console program with its output thrown away; gives its exit status and how long it took
// from its start to its end.
DWORD RunQuietly(const std::string &program, std::string line, double &wallMs)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    const HANDLE nothing = ::CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         &inherited, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nothing;
    startup.hStdOutput = nothing;
    startup.hStdError = nothing;
    PROCESS_INFORMATION process{};
    const double startedAt = NowMs();
    if (!::CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &process)) {
        ::CloseHandle(nothing);
        return 1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    wallMs = NowMs() - startedAt;
    DWORD status = 1;
    ::GetExitCodeProcess(process.hProcess, &status);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(nothing);
    return status;
}

// The files and folders under `root`, relative to it, in order.
std::vector<std::filesystem::path> TreeOf(const std::filesystem::path &root)
{
    std::vector<std::filesystem::path> paths;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(std::filesystem::relative(entry.path(), root));
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string Contents(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The same files and folders, and the same bytes in every file.
bool SameTree(const std::filesystem::path &a, const std::filesystem::path &b)
{
    const std::vector<std::filesystem::path> paths = TreeOf(a);
    if (paths != TreeOf(b))
        return false;
    return std::all_of(paths.begin(), paths.end(), [&](const std::filesystem::path &path) {
        return std::filesystem::is_directory(a / path) == std::filesystem::is_directory(b / path) &&
               (std::filesystem::is_directory(a / path) || Contents(a / path) == Contents(b / path));
    });
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Listed(const std::vector<double> &values)
{
    std::string text;
    for (const double value : values)
        text += std::to_string(static_cast<long>(value)) + " ";
    return text;
}

int Bench(const std::string &program, const std::string &vfsunpack, const std::string &archive, long repeats)
{
    namespace fs = std::filesystem;
    const fs::path tree = fs::path(archive).replace_extension();
    const std::string names = (fs::path(program).parent_path() / "Projects" / "FileNames.list").string();
    const std::string line = "\"" + vfsunpack + "\" extract \"" + archive + "\" --names \"" + names + "\" --quiet";
    std::error_code ignored;
    fs::remove_all(tree, ignored);

    // Once untimed: both write the same tree, and the archive is in the page cache for both.
    WindowRun window;
    if (Drive(program, archive, nullptr, nullptr, &window) != 0)
        return 1;
    const fs::path windowTree = tree.string() + ".window";
    fs::remove_all(windowTree, ignored);
    fs::rename(tree, windowTree);
    double wall = 0;
    if (RunQuietly(vfsunpack, line, wall) != 0) {
        std::fprintf(stderr, "vfsunpack extract failed\n");
        return 1;
    }
    if (!SameTree(windowTree, tree)) {
        std::fprintf(stderr, "the window and vfsunpack wrote different trees\n");
        return 1;
    }
    fs::remove_all(windowTree);
    fs::remove_all(tree);

    std::vector<double> runs, processes, clis;
    for (long i = 0; i < repeats; ++i) {
        if (Drive(program, archive, nullptr, nullptr, &window) != 0)
            return 1;
        fs::remove_all(tree);
        runs.push_back(window.runMs);
        processes.push_back(window.processMs);
        if (RunQuietly(vfsunpack, line, wall) != 0) {
            std::fprintf(stderr, "vfsunpack extract failed\n");
            return 1;
        }
        fs::remove_all(tree);
        clis.push_back(wall);
    }
    const auto least = [](const std::vector<double> &values) { return *std::min_element(values.begin(), values.end()); };
    std::printf("                  median    least   (each, in ms)\n");
    std::printf("window run      %8.0f %8.0f   (%s)\n", Median(runs), least(runs), Listed(runs).c_str());
    std::printf("window process  %8.0f %8.0f   (%s)\n", Median(processes), least(processes),
                Listed(processes).c_str());
    std::printf("vfsunpack.exe   %8.0f %8.0f   (%s)\n", Median(clis), least(clis), Listed(clis).c_str());
    std::printf("ratio window run / vfsunpack.exe:     %.2f (medians), %.2f (least)   target <= 1.5\n",
                Median(runs) / Median(clis), least(runs) / least(clis));
    std::printf("ratio window process / vfsunpack.exe: %.2f (medians), %.2f (least)\n", Median(processes) / Median(clis),
                least(processes) / least(clis));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    if (command == "make-archive" && argc == 5)
        return MakeArchive(argv[2], std::strtol(argv[3], nullptr, 10), argv[4]);
    if (command == "unpack" && argc == 4)
        return Drive(argv[2], argv[3], nullptr, nullptr);
    if (command == "show" && argc == 6) {
        const std::string typed = argv[4];
        const std::string picture = argv[5];
        return Drive(argv[2], argv[3], &typed, &picture);
    }
    if (command == "bench" && argc == 6)
        return Bench(argv[2], argv[3], argv[4], std::strtol(argv[5], nullptr, 10));
    return Usage();
}
