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
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/vfs_writer.h"
#include "win32_windows.h"

namespace {

using namespace brimvale::win32::testing;

constexpr int kOpen1 = 101;            // File > Open
constexpr int kHashStringId = 201;     // the hash field
constexpr DWORD kPatienceMs = 60000;   // for any one thing to come up

int Usage()
{
    std::fprintf(stderr,
                 "usage: brimvale-win32-driver make-archive ARCHIVE COUNT FOLDER\n"
                 "       brimvale-win32-driver unpack PROGRAM ARCHIVE\n"
                 "       brimvale-win32-driver show PROGRAM ARCHIVE TYPED PICTURE\n");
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

int Drive(const std::string &program, const std::string &archive, const std::string *typed,
          const std::string *picture)
{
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
        std::printf("box %s: %s\n", shown.title.c_str(), shown.text.c_str());
        unpacked = shown.text == "VFS Archive Successfully Unpacked.";
        PressButton(box, IDOK);
    } else {
        std::fprintf(stderr, "no box came up after the run\n");
    }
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
    std::printf("exit %lu\n", status);
    std::fflush(stdout);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return unpacked && status == 0 ? 0 : 1;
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
    return Usage();
}
