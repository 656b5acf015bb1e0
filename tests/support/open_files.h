// How many files this process holds open: a run that ends, well or not, must give back its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace brimvale::testing {

inline std::size_t OpenFileCount()
{
#if defined(_WIN32)
    return 0;  // no descriptor table to count; under Wine /proc/self/fd holds Wine's own, which come and go
#else
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator()));
#endif
}

// True while some handle of this process (or another) holds `path` open. Windows tells it by
// refusing a handle that shares nothing; elsewhere the descriptor table is read.
inline bool IsHeldOpen(const std::filesystem::path &path)
{
#if defined(_WIN32)
    const HANDLE handle = ::CreateFileA(path.string().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
        return false;
    }
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
#else
    namespace fs = std::filesystem;
    const fs::path wanted = fs::canonical(path);
    for (const fs::directory_entry &fd : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(fd.path(), error);
        if (!error && target == wanted)
            return true;
    }
    return false;
#endif
}

}  // namespace brimvale::testing
