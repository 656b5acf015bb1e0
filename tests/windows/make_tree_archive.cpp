// Writes an archive and its names list for the comparison of the Linux and Windows trees: nested
// folders written with both separators, an unknown entry, an empty one, one of several copy
// chunks, and a name given twice.
#include <cstdio>
#include <exception>
#include <string>

#include "support/temp_dir.h"
#include "support/vfs_writer.h"

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[3]) == "escape") {
        // An entry written through a link that the test puts into the output folder.
        brimvale::testing::VfsWriter writer;
        writer.add("inside.txt", "stays").add("away/evil.txt", "must not land outside");
        writer.writeTo(argv[1]);
        brimvale::testing::WriteFile(argv[2], "inside.txt\naway/evil.txt\n");
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_tree_archive ARCHIVE NAMES [escape]\n");
        return 2;
    }
    std::string big(200000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);

    brimvale::testing::VfsWriter writer;
    writer.add("readme.txt", "first copy, replaced later")
        .add("textures/a.dds", "DDS texture")
        .add("textures\\sky/b.dds", std::string(300, '\x7f'))
        .add("maps\\old town\\harbour.map", "harbour,old town,hill\r\n")
        .add("sounds/wind.wav", big)
        .add("empty.bin", "")
        .add(0x0F11350Du, "an entry no listed name matches")
        .add("a/../dots.txt", "folded")
        .add("readme.txt", "second copy");
    try {
        writer.writeTo(argv[1]);
        brimvale::testing::WriteFile(argv[2], "readme.txt\ntextures/a.dds\ntextures\\sky/b.dds\n"
                                              "maps\\old town\\harbour.map\nsounds/wind.wav\nempty.bin\n"
                                              "a/../dots.txt\n");
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_tree_archive: %s\n", e.what());
        return 1;
    }
    return 0;
}
