// A folder in which an archive is unpacked under watch: what lies outside the output tree is
// photographed before and compared after, so that any write, removal or creation outside it shows.
#pragma once

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <sys/stat.h>

namespace brimvale::testing {

struct FileMark {
    char kind;  // 'f' file, 'd' folder, 'l' link, '?' other
    std::uintmax_t size;
    long long modified;  // nanoseconds
    std::string linkTarget;
    bool operator==(const FileMark &) const = default;
};

// Every path below `root` (links not followed), except what lies below `skip`.
inline std::map<std::string, FileMark> Photograph(const std::filesystem::path &root, const std::filesystem::path &skip)
{
    namespace fs = std::filesystem;
    std::map<std::string, FileMark> marks;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        const fs::path &path = it->path();
        if (path == skip) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        FileMark mark{'?', 0, 0, {}};
        if (S_ISREG(st.st_mode)) {
            mark.kind = 'f';
            mark.size = static_cast<std::uintmax_t>(st.st_size);
            mark.modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        } else if (S_ISDIR(st.st_mode)) {
            mark.kind = 'd';
            mark.modified = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        } else if (S_ISLNK(st.st_mode)) {
            mark.kind = 'l';
            mark.linkTarget = fs::read_symlink(path, error).string();
        }
        marks[path.string()] = mark;
    }
    return marks;
}

// True for exactly the failure texts an unpacking run may end with.
inline bool IsSystemFailureText(const std::string &text)
{
    static const std::regex kTexts(
        "Cannot open file \"[^]*\"\\. [^]*|Cannot create file \"[^]*\"\\. [^]*|Stream read error|"
        "Stream write error|Entry \"[^]*\" lies outside the output folder|Entry \"[^]*\" would overwrite the archive|"
        "Entry \"[^]*\" is not a valid file name on this system");
    return std::regex_match(text, kTexts);
}

}  // namespace brimvale::testing
