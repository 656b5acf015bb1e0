// --add-to FILE: a names list that the finds of a run are appended to as they come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "hash_index.h"
#include "platform.h"

namespace brimvale::cli {

class NamesAppender {
public:
    // Opens the list at `path`, making it when it is missing (it must be a regular file), and
    // reads the lines it holds whose hash is one of `hashes`, the only ones a find can equal.
    // Refuses, before anything is written: a file that is one of `archives` (archives are never
    // written), and a list that a NUL byte ends early, whose lines appended after it would never
    // be read. Throws Failure ("Cannot open file", "Stream read error") or std::runtime_error.
    NamesAppender(const std::string &path, const std::vector<std::uint32_t> &hashes,
                  const std::vector<platform::FileIdentity> &archives);

    // Appends `name` as a line of its own, unless the list holds that line already (or a run
    // appending to it at the same time has added it meanwhile). The line end is the one the list
    // ends with (CR LF or LF); a last line without one gets one first. Each call writes whole
    // lines or nothing: a write that fails (a full disk) is cut back off the file before the
    // failure is thrown, so the list holds what it held. A name that cannot be a line (it holds
    // a CR, an LF or a NUL) is not appended: false comes back. Throws Failure "Stream write
    // error" with the path and the name, or as the constructor does.
    bool append(std::string_view name);

private:
    // The list opened, and checked not to be an archive.
    platform::File open() const;
    // Takes the lines from `from` to the end into m_lines. Throws when a NUL ends them.
    void readLinesFrom(platform::File &file, std::uint64_t from);
    // The bytes that make `name` a line after the `size` bytes of the list.
    static std::string lineFor(platform::File &file, std::uint64_t size, std::string_view name);

    std::string m_path;
    HashIndex m_hashes;  // over the hashes a find can have
    std::vector<platform::FileIdentity> m_archives;
    std::unordered_set<std::string> m_lines;  // the list's lines that a find could equal
    std::uint64_t m_read = 0;                 // how much of the list m_lines stands for
};

}  // namespace brimvale::cli
