// How many files this process holds open: a run that ends, well or not, must give back its own.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iterator>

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

}  // namespace brimvale::testing
