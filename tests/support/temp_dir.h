// A fresh folder per test, removed afterwards (made writable first, so read-only files and
// folders left by a test go too).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace brimvale::testing {

// Gives each test a private folder under the system's temporary path, and reads and writes whole
// files as raw bytes for checking what lands there. The constructor makes the folder or throws;
// the destructor adds owner rights throughout the tree, then removes it, reporting errors to a
// local code so that nothing is thrown during cleanup. ReadFile and WriteFile throw when the file
// cannot be opened, so a missing file is not mistaken for an empty one.
class TempDir {
public:
    TempDir()
    {
#if defined(_WIN32)
        // No mkdtemp on Windows: names are tried until one is free.
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const auto path = std::filesystem::temp_directory_path() / ("vfs-test-" + std::to_string(random()));
            if (std::filesystem::create_directory(path)) {
                m_path = path;
                return;
            }
        }
        throw std::runtime_error("no free temporary folder name");
#else
        // mkdtemp fills in the six X's in place, so it needs a buffer it may change; afterwards
        // the pattern holds the real path.
        std::string pattern = (std::filesystem::temp_directory_path() / "vfs-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
#endif
    }
    ~TempDir()
    {
        std::error_code error;
        // A folder gets its owner rights before increment() descends into it, so one left
        // unreadable can still be listed and emptied.
        for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
             it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            // permissions() follows links, so links are passed over: a target may lie outside this
            // folder.
            if (!it->is_symlink(error))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
        }
        std::filesystem::remove_all(m_path, error);
    }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &path() const { return m_path; }
    // The path of `relative` inside the folder, as 8-bit text.
    std::string operator/(const std::string &relative) const { return (m_path / relative).string(); }

private:
    std::filesystem::path m_path;
};

inline std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("cannot read " + path.string());
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path &path, const std::string &data)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << data;
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
}

}  // namespace brimvale::testing
