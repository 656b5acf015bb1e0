// Writes the seed corpora of the fuzz targets: a few archives and names lists that reach the
// interesting paths (known and unknown names, escapes, links, short records, both magics).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "support/temp_dir.h"
#include "vfs_writer.h"

namespace fs = std::filesystem;
using brimvale::VfsWriter;

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus ARCHIVE_SEEDS NAMES_SEEDS\n");
        return 2;
    }
    const fs::path archiveSeeds = argv[1];
    const fs::path namesSeeds = argv[2];
    fs::create_directories(archiveSeeds);
    fs::create_directories(namesSeeds);

    const std::string names = "a.txt\r\nsub/b.txt\r\n../up\r\naway/x\r\nvictim\r\n/abs\r\ninner/../c\r\nd\\e\\f\r\n\r\nsub/\r\n"
                              "data.vfs\r\nhard\r\ninner/../data.vfs\r\n";
    std::vector<std::pair<std::string, std::string>> seeds;

    VfsWriter known;
    for (const char *name : {"a.txt", "sub/b.txt", "inner/../c", "d\\e\\f", "a.txt"})
        known.add(name, std::string("data of ") + name);
    known.add(0x12345678u, "unknown");
    seeds.emplace_back(names, known.bytes());

    // A refused entry ends the run, so each escape comes first in an archive of its own.
    for (const char *name : {"../up", "away/x", "victim", "/abs", "sub/", "", "data.vfs", "inner/../data.vfs"}) {
        VfsWriter escape(brimvale::kVfsMagicReversed);
        escape.add(name, "x").add("a.txt", "after");
        seeds.emplace_back(names, escape.bytes());
    }

    // The hard link in the tree is replaced, never written through.
    VfsWriter linked;
    linked.add("hard", "new contents").add("a.txt", "after");
    seeds.emplace_back(names, linked.bytes());

    VfsWriter overlapping;
    overlapping.addRecord(1, 8, 0).addRecord(2, 24, 4).addRecord(3, 0, 0xFFFFFFFFu).addRecord(4, 0xFFFFFFFFu, 0);
    seeds.emplace_back(std::string(), overlapping.bytes());

    VfsWriter cut;
    cut.add("a.txt", "abc").entryCount(3);
    std::string cutBytes = cut.bytes();
    seeds.emplace_back(names, cutBytes.substr(0, 25));
    seeds.emplace_back(names, VfsWriter().entryCount(-1).bytes());
    seeds.emplace_back(names, std::string("\x0D\x35\x11", 3));

    for (std::size_t i = 0; i < seeds.size(); ++i)
        brimvale::testing::WriteFile(archiveSeeds / ("seed" + std::to_string(i)),
                                     brimvale::fuzz::JoinInput(seeds[i].first, seeds[i].second));

    const std::string nameSeeds[] = {
        names, "a\nb\rc\r\nd\n\re", std::string("a\nb\0c\n", 6), "\n\n\r\r\n", "no line end", "a\nliquid\ncostarring\na",
    };
    for (std::size_t i = 0; i < std::size(nameSeeds); ++i)
        brimvale::testing::WriteFile(namesSeeds / ("seed" + std::to_string(i)), nameSeeds[i]);
    return 0;
}
