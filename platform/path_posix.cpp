// POSIX paths and names: separators, the absolute path, the folders a program finds its files
// in, and how names compare (as bytes).
#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace brimvale::platform {

bool IsPathSplitter(char c)
{
    return c == kSeparator;
}

// No byte here starts a two-byte character, so a path can be scanned one byte at a time. In UTF-8
// the byte '/' never occurs inside a longer character.
bool IsLeadByte(char)
{
    return false;
}

// Joins only: "." and ".." stay in the result. An empty path gives the current folder with a
// trailing '/', and if that folder can't be read, the path comes back unchanged.
std::string FullPath(const std::string &path)
{
    if (!path.empty() && path.front() == '/')
        return path;
    std::vector<char> cwd(PATH_MAX + 1);
    // ERANGE means the buffer was too small, so it is doubled and the call repeated; no other
    // error is retried.
    while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    std::string full = cwd.data();
    // In the root folder the string already ends in '/', and a second one would give "//x".
    if (full.empty() || full.back() != '/')
        full += '/';
    return full + path;
}

std::string ExecutableFolder()
{
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating NUL, so the length must bound the string.
    std::string path(buffer.data(), static_cast<std::size_t>(length));
    // Keeps the last '/': "/opt/app/run" gives "/opt/app/".
    return path.substr(0, path.rfind('/') + 1);
}

bool PathTooLong(const std::string &path)
{
    return path.size() >= PATH_MAX;  // PATH_MAX counts the terminating NUL
}

bool IsTopFolder(const std::string &folder)
{
    // True for "/", "//" and also the empty string.
    return folder.find_first_not_of('/') == std::string::npos;
}

bool IsReservedName(std::string_view)
{
    return false;
}

std::string NameKey(const std::string &path)
{
    return path;
}

bool NamesIgnoreCase()
{
    return false;
}

std::string UserDataFolder()
{
    const char *data = std::getenv("XDG_DATA_HOME");
    // An unset, empty or relative value falls through to HOME.
    if (data != nullptr && data[0] == '/')
        return std::string(data) + (std::string(data).back() == '/' ? "" : "/");
    const char *home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return std::string(home) + (std::string(home).back() == '/' ? "" : "/") + ".local/share/";
}

char PathListSeparator()
{
    return ':';
}

bool IsAbsolutePath(const std::string &path)
{
    return !path.empty() && path.front() == '/';
}

std::optional<std::string> PathBelow(const std::string &resolvedRoot, const std::string &absolutePath)
{
    // Compared name by name, so that a sibling whose name merely starts with the root's last
    // name ("/out2" beside "/out") is never taken for a place inside it.
    const auto next = [](std::string_view path, std::size_t &at) {
        for (;;) {
            while (at < path.size() && path[at] == '/')
                ++at;
            // find gives npos after the last name, which min turns into the path's end.
            const std::size_t end = std::min(path.find('/', at), path.size());
            const std::string_view name = path.substr(at, end - at);
            at = end;
            if (name != ".")
                return name;
        }
    };
    std::size_t inRoot = 0;
    std::size_t inPath = 0;
    for (;;) {
        const std::string_view rootName = next(resolvedRoot, inRoot);
        // An empty name marks the end of the root; a root of "/" ends here at once, so it matches
        // any path.
        if (rootName.empty())
            break;
        // A path shorter than the root yields an empty name here, which also fails the match.
        if (next(absolutePath, inPath) != rootName)
            return std::nullopt;
    }
    // With root "/out", "/out//a/b" stops matching at 4, skips to 6 and gives "a/b". The root
    // itself gives an empty string, not nullopt.
    while (inPath < absolutePath.size() && absolutePath[inPath] == '/')
        ++inPath;
    return absolutePath.substr(inPath);
}

}  // namespace brimvale::platform
