// What the window program is started with: nothing, or the one archive to unpack once the window
// is up (a desktop's "open with", a double-click on an archive, a file dropped on the program).
// Read here, without a toolkit, so that both windows take the same arguments and answer the
// same way.
#pragma once

#include <string>
#include <vector>

namespace brimvale {

inline constexpr const char *kWindowProgramName = "brimvale-vfs-unpacker";

struct StartArguments {
    enum class Kind {
        Window,      // no archive: the window starts as it always does
        Archive,     // `archive` is unpacked as File > Open would, once the window is up
        Help,        // `text` is the help; no window
        UsageError,  // `text` says what is wrong, with the usage; no window
    };
    Kind kind = Kind::Window;
    std::string archive;  // the path, byte for byte as given
    std::string text;     // ends with a line end
};

// Reads the arguments that follow the program's name. Options are `-h`/`--help` and `--`, after
// which every argument is a path, so that a path that starts with '-' can be given; "-" alone is
// a path. Any other argument that starts with '-' before `--` is a usage error, and so is more
// than one path: the window unpacks one archive at a time. An empty path is a path, and opening
// it fails as for any file that is not there.
StartArguments ReadStartArguments(const std::vector<std::string> &arguments);

}  // namespace brimvale
