/*
 * Turns the argument list into one StartArguments value, whose kind tells the caller which of its
 * texts to read. A single pass sorts paths from options. Help or an unknown option ends that pass
 * at once, so the number of paths is checked only when neither was met.
 */
#include "start_arguments.h"

namespace brimvale {

namespace {

std::string UsageLine()
{
    return std::string("Usage: ") + kWindowProgramName + " [ARCHIVE]\n";
}

// As GNU tools answer a usage error: what is wrong, the usage, and where to read more.
StartArguments UsageError(const std::string &what)
{
    StartArguments read;
    read.kind = StartArguments::Kind::UsageError;
    read.text = std::string(kWindowProgramName) + ": " + what + "\n" + UsageLine() + "Try '" + kWindowProgramName +
                " --help' for more information.\n";
    return read;
}

StartArguments Help()
{
    StartArguments read;
    read.kind = StartArguments::Kind::Help;
    read.text = UsageLine() +
                "Starts the window of the Brimvale VFS Unpacker. With ARCHIVE, unpacks it once the window\n"
                "is up, as File > Open does with the archive chosen: beside the archive, into a folder\n"
                "named after it.\n"
                "\n"
                "  -h, --help  show this help and end\n"
                "  --          what follows is the archive, even when it starts with '-'\n";
    return read;
}

}  // namespace

StartArguments ReadStartArguments(const std::vector<std::string> &arguments)
{
    std::vector<std::string> paths;
    // Set by the first `--`; after it a second `--` or a `-h` is a path as well.
    bool optionsOver = false;
    for (const std::string &argument : arguments) {
        // The size test runs before argument[0] is read, and sends both an empty argument and a
        // lone "-" to the paths.
        if (optionsOver || argument.size() < 2 || argument[0] != '-') {
            paths.push_back(argument);
        } else if (argument == "--") {
            optionsOver = true;
        } else if (argument == "-h" || argument == "--help") {
            // Two paths followed by --help still give the help, as they have not been counted yet.
            return Help();
        } else {
            return UsageError("unrecognized option '" + argument + "'");
        }
    }
    if (paths.size() > 1)
        return UsageError("too many archives (" + std::to_string(paths.size()) + "): the window unpacks one at a time");
    StartArguments read;
    if (!paths.empty()) {
        read.kind = StartArguments::Kind::Archive;
        read.archive = paths.front();
    }
    return read;
}

}  // namespace brimvale
