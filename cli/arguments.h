// What the command line asks for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace brimvale::cli {

enum class Command { Help, Version, Hash, List, Extract, Unknown, Match, Guess, Scan, Recombine, Pack, Cat, Info,
                     Completion };

// Runs of fewer characters are not taken for names by scan unless --min-length says otherwise.
inline constexpr std::size_t kDefaultMinLength = 5;

// --part K/N: the K-th of N shares of a search's candidates.
struct SearchPart {
    std::uint32_t part = 1;
    std::uint32_t parts = 1;
    bool operator==(const SearchPart &) const = default;
};

// list --sort: table order unless asked otherwise.
enum class ListOrder { Table, Name, Size, Offset };

struct Arguments {
    Command command = Command::Help;
    // Help: the command whose help was asked for; nothing for the usage of the whole program.
    std::optional<Command> helpFor;
    std::vector<std::string> texts;    // hash: the TEXTs; match: the CANDIDATEs; cat: the NAMEs; list: GLOBs
    std::string archive;               // every command but hash: the first ARCHIVE
    std::vector<std::string> archives;  // every command that takes several ARCHIVEs: each; cat: the one
    std::string dir;                   // pack: the tree packed (archive: the archive written)
    std::optional<std::string> like;   // pack --like
    char separator = '/';              // pack --separator
    bool force = false;                // pack
    bool keepMissing = false;          // pack
    std::vector<std::string> names;    // --names, in the order given ("-": standard input); none: the default
    std::optional<std::string> out;    // extract
    bool json = false;                 // list, unknown, match, guess, scan, recombine
    bool quiet = false;                // extract, pack
    bool verbose = false;              // extract, pack: each path written; list: the long view
    bool unknownOnly = false;          // list --unknown
    ListOrder order = ListOrder::Table; // list --sort
    bool human = false;                // list --human: sizes in KiB, MiB, ...
    std::vector<std::string> only;     // extract --only, each a pattern
    bool ignoreCase = false;           // extract, list, cat: patterns fit names in any case
    bool keepGoing = false;            // extract: an entry that fails is told and passed over
    bool dryRun = false;               // extract, pack: what would be done, nothing touched
    std::size_t jobs = 0;              // extract, guess, recombine --jobs; 0: as many as there are cores
    std::optional<std::string> from;   // match --from; "-": standard input
    bool variants = false;             // match, guess, scan, recombine
    std::string pattern;               // guess --template
    std::vector<std::string> words;    // guess --words, in order
    bool wordsFromNames = false;       // guess
    std::optional<double> maxChance;   // match, guess, recombine
    std::optional<SearchPart> part;    // guess, recombine
    std::optional<std::uint64_t> skip; // guess, recombine
    std::optional<std::string> addTo;  // match, guess, scan, recombine
    std::size_t minLength = kDefaultMinLength;  // scan
};

// A command line that does not fit the usage; the text says what is wrong. One that names its
// command is told in one line, that command's usage and a pointer to its help, not with the
// whole usage.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    UsageError(const std::string &text, const char *command) : std::runtime_error(text), m_command(command) {}

    // The command whose usage and help the message points to, or nullptr.
    const char *command() const { return m_command; }

private:
    const char *m_command = nullptr;
};

// Parses the words after the program name. "help" as the first word asks for the usage, and
// "help COMMAND" for the help of COMMAND. Options may stand anywhere after the command, as
// "--opt VALUE" or "--opt=VALUE"; an option's value is taken as it stands, even when it looks
// like an option ("--out -h" names the folder "-h"); "--" ends the options. "--help" or "-h"
// where an option may stand asks for help, whatever else the line holds. Throws UsageError.
Arguments ParseArguments(const std::vector<std::string> &words);

// An option of a command: its names ("--names", "-n") and whether a value follows it.
struct CommandOption {
    std::vector<std::string> names;
    bool takesValue = false;
};
struct CommandOptions {
    const char *command;
    std::vector<CommandOption> options;
};
// Every command with the options the parser takes for it, --help among them: what the shells'
// completions are made from.
std::vector<CommandOptions> CommandTable();

// The usage of the whole program.
extern const char *const kUsage;
// The name a command is typed as ("list"); nullptr for Help and Version.
const char *CommandName(Command command);
// The usage lines that start the help of the command typed as `name`, each ending in a line
// break; nothing for a name that is no command's.
std::string CommandUsage(const std::string &name);
// What stands for the whole usage after a usage error that names no command.
extern const char *const kShortUsage;
// What `vfsunpack COMMAND --help` prints: what the command does, its options and an example.
const char *CommandHelp(Command command);

}  // namespace brimvale::cli
