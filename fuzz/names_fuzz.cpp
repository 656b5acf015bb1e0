// Fuzzes the names-list loader against a plain reading of its line rules, the index against a
// scan of the lines, and the loader of a few names against the whole list.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "name_hash.h"
#include "hash_index.h"
#include "hash_text.h"
#include "name_list.h"
#include "name_subset.h"
#include "support/temp_dir.h"

using namespace brimvale;

namespace {

[[noreturn]] void Broken(const char *what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// The line rules read as simply as possible, one character at a time.
std::vector<std::string> ReferenceLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::string line;
    bool pending = false;  // text since the last line end
    for (std::size_t i = 0; i < text.size() && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            pending = false;
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line += c;
            pending = true;
        }
    }
    if (pending)
        lines.push_back(line);
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const NameList list = NameList::FromText(text);
    const std::vector<std::string> expected = ReferenceLines(text);
    if (list.count() != expected.size())
        Broken("line count");
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (list[i] != expected[i])
            Broken("line text");
    }

    const HashIndex index = BuildHashIndex(list);
    if (index.recordCount() != list.count())
        Broken("record count");
    std::unordered_map<std::uint32_t, std::size_t> firstLine;
    for (std::size_t i = 0; i < list.count(); ++i)
        firstLine.emplace(HashName(std::string(list[i])), i);
    for (const auto &[hash, line] : firstLine) {
        if (FindNameByHash(list, index, hash) != list[line])
            Broken("lookup is not the first line with the hash");
        if (FindNameByHash(list, index, hash + 1) != (firstLine.count(hash + 1) ? std::string(list[firstLine.at(hash + 1)])
                                                                                 : "__Unknown/" + HashText(hash + 1)))
            Broken("lookup of a neighbouring hash");
    }

    // Every other hash that a line has, and every hash just above one, looked up in a subset.
    static testing::TempDir dir;
    const std::string path = (dir.path() / "names.list").string();
    testing::WriteFile(path, text);
    std::vector<std::uint32_t> wanted;
    for (const auto &[hash, line] : firstLine) {
        if (hash % 2 == 0)
            wanted.push_back(hash);
        wanted.push_back(hash + 1);
    }
    const NameSubset subset = LoadNameSubset(path, wanted);
    for (const std::uint32_t hash : wanted) {
        if (FindNameByHash(subset.list, subset.index, hash) != FindNameByHash(list, index, hash))
            Broken("a subset answers otherwise than the whole list");
    }
    return 0;
}
