// Folders held open between the files of a run, so that the next file in one is a single call.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform.h"

namespace brimvale {

// Folders held open between the entries of a run, by the folder part of the entries' relative
// paths ("textures/sky/"); the one used least recently is let go first once `most` are held.
class OpenFolders {
public:
    explicit OpenFolders(std::size_t most) : m_most(most) {}

    // The folder that `folderText` led to, if it is held; it counts as used now.
    const platform::Folder *find(const std::string &folderText);
    void keep(const std::string &folderText, const platform::Folder &folder);
    void forget(const std::string &folderText);
    void clear();

private:
    using Held = std::list<std::pair<std::string, platform::Folder>>;  // the latest used first
    std::size_t m_most;
    Held m_held;
    std::unordered_map<std::string, Held::iterator> m_byText;
};

}  // namespace brimvale
