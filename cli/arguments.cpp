#include "arguments.h"

namespace brimvale::cli {

const char *const kUsage =
    "Usage: vfsunpack hash TEXT...\n"
    "       vfsunpack list ARCHIVE [--names FILE] [--json]\n"
    "       vfsunpack extract ARCHIVE [--names FILE] [--out DIR] [--quiet]\n"
    "\n"
    "  hash      print the name hash of each TEXT as 8 hexadecimal digits\n"
    "  list      print each entry of ARCHIVE: name, offset and size, tab-separated\n"
    "  extract   write every entry of ARCHIVE into a folder beside it\n"
    "\n"
    "  --names FILE  the list of known file names (default: Projects/FileNames.list\n"
    "                beside the program); - reads it from standard input\n"
    "  --json        list as one JSON array of {name, hash, offset, size}\n"
    "  --out DIR     extract below DIR instead of the folder beside the archive\n"
    "  --quiet       no progress display\n"
    "  --help        this text\n"
    "  --version     the program's version\n";

namespace {

struct OptionSpec {
    const char *name;
    bool takesValue;
    bool allowedFor[5];  // indexed by Command
};

// Help, Version, Hash, List, Extract
constexpr OptionSpec kOptions[] = {
    {"--names", true, {false, false, false, true, true}},
    {"--out", true, {false, false, false, false, true}},
    {"--json", false, {false, false, false, true, false}},
    {"--quiet", false, {false, false, false, false, true}},
};

const char *CommandName(Command command)
{
    switch (command) {
    case Command::Hash: return "hash";
    case Command::List: return "list";
    case Command::Extract: return "extract";
    default: return "";
    }
}

// Help is asked for wherever an option may stand, whatever else the line holds, but not by the
// value of an option ("--out -h" names a folder) nor after "--".
bool AsksForHelp(const std::vector<std::string> &words)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (word == "--help" || word == "-h")
            return true;
        if (word == "--")
            return false;
        for (const OptionSpec &option : kOptions) {
            if (option.takesValue && word == option.name)
                ++i;
        }
    }
    return false;
}

}  // namespace

Arguments ParseArguments(const std::vector<std::string> &words)
{
    Arguments args;
    if (words.empty())
        throw UsageError("no command given");
    if (AsksForHelp(words))
        return Arguments{};
    const std::string &first = words.front();
    if (first == "--version") {
        args.command = Command::Version;
        if (words.size() > 1)
            throw UsageError("--version takes no arguments");
        return args;
    }
    if (first == "hash")
        args.command = Command::Hash;
    else if (first == "list")
        args.command = Command::List;
    else if (first == "extract")
        args.command = Command::Extract;
    else
        throw UsageError("unknown command '" + first + "'");

    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string &word = words[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const OptionSpec *option = nullptr;
        for (const OptionSpec &candidate : kOptions) {
            if (name == candidate.name)
                option = &candidate;
        }
        if (option == nullptr || !option->allowedFor[static_cast<int>(args.command)])
            throw UsageError(std::string("unknown option '") + name + "' for " + CommandName(args.command));
        std::optional<std::string> value;
        if (option->takesValue) {
            if (equals != std::string::npos)
                value = word.substr(equals + 1);
            else if (i + 1 < words.size())
                value = words[++i];
            else
                throw UsageError(name + " needs a value");
            if (value->empty())
                throw UsageError(name + " needs a value");
        } else if (equals != std::string::npos) {
            throw UsageError(name + " takes no value");
        }
        if (name == "--names")
            args.names = value;
        else if (name == "--out")
            args.out = value;
        else if (name == "--json")
            args.json = true;
        else if (name == "--quiet")
            args.quiet = true;
    }

    if (args.command == Command::Hash) {
        if (operands.empty())
            throw UsageError("hash needs at least one TEXT");
        args.texts = std::move(operands);
        return args;
    }
    if (operands.empty())
        throw UsageError(std::string(CommandName(args.command)) + " needs an ARCHIVE");
    if (operands.size() > 1)
        throw UsageError("unexpected argument '" + operands[1] + "'");
    args.archive = operands.front();
    return args;
}

}  // namespace brimvale::cli
