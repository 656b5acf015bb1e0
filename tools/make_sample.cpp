// Writes the small sample archive that `make run` unpacks: a few named entries from the
// bundled names list and one that no listed name matches.
#include <cstdio>
#include <filesystem>
#include <string>

#include "vfs_writer.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_sample OUTPUT.vfs\n");
        return 2;
    }
    const std::filesystem::path output = argv[1];
    std::error_code error;
    if (output.has_parent_path())
        std::filesystem::create_directories(output.parent_path(), error);

    brimvale::VfsWriter writer;
    writer.add("readme.txt", "Sample archive of the Brimvale VFS Unpacker.\n")
        .add("textures/a.dds", std::string("DDS ") + std::string(124, '\0') + std::string(256, '\x7f'))
        .add("sounds/wind.wav", "RIFF....WAVEfmt ")
        .add("scripts\\main.lua", "print('hello from the sample')\n")
        .add("maps/brimvale/old town.map", "harbour,old town,hill\n")
        .add(0x0F11350Du, "an entry whose name is not in the list\n");
    try {
        writer.writeTo(output.string());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_sample: %s\n", e.what());
        return 1;
    }
    return 0;
}
