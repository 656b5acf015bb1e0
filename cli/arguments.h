// What the command line asks for.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimvale::cli {

enum class Command { Help, Version, Hash, List, Extract };

struct Arguments {
    Command command = Command::Help;
    std::vector<std::string> texts;  // hash
    std::string archive;             // list, extract
    std::optional<std::string> names;  // "-": standard input
    std::optional<std::string> out;
    bool json = false;
    bool quiet = false;
};

// A command line that does not fit the usage; the text says what is wrong.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses the words after the program name. Options may stand anywhere after the command, as
// "--opt VALUE" or "--opt=VALUE"; "--" ends them. "--help" or "-h" where an option may stand
// asks for help, whatever else the line holds. Throws UsageError.
Arguments ParseArguments(const std::vector<std::string> &words);

extern const char *const kUsage;

}  // namespace brimvale::cli
