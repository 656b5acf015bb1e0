/*
 * Turns the words of a command line into an Arguments value, or throws a UsageError whose text is
 * meant for the user. ParseArguments deals with "help" and "completion" itself and hands other
 * lines to a fresh Parser. There CLI11 sorts the words into member strings and lists, and finish()
 * or finishPack() checks these and carries them over into Arguments. Flags are strings too: one
 * that is not empty was given. CommandTable reads the options from the same definitions the parser
 * uses, so the two cannot drift apart.
 */
#include "arguments.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

#include <CLI.hpp>

#include "suggestion.h"

namespace brimvale::cli {

namespace {

// What a flag holds once it is given. A flag takes no value: CLI11 lets "--flag=VALUE" through
// when VALUE is the flag's own, and no one can type this one.
const std::string kFlagGiven("\x01", 1);

struct KnownCommand {
    Command command;
    const char *name;
};

// The order here is also the order of the subcommands and of CommandTable. Version and Completion
// have no row, so CommandName gives nullptr for them and no suggestion offers them.
constexpr KnownCommand kCommands[] = {
    {Command::Hash, "hash"},       {Command::List, "list"},   {Command::Extract, "extract"},
    {Command::Unknown, "unknown"}, {Command::Match, "match"}, {Command::Guess, "guess"},
    {Command::Scan, "scan"},       {Command::Recombine, "recombine"}, {Command::Pack, "pack"},
    {Command::Cat, "cat"},         {Command::Info, "info"},
};

bool AllDigits(const std::string &text)
{
    // The empty text needs its own test: find_first_not_of gives npos for it as well.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// A whole number of at most `most`; nothing for anything else (signs, blanks, too many digits).
std::optional<std::uint64_t> WholeNumber(const std::string &text, std::uint64_t most)
{
    // UINT64_MAX has 20 digits. Longer texts are refused even when they only have leading zeros.
    if (!AllDigits(text) || text.size() > 20)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, so that nothing wraps around. With most = 4294967295
        // and value = 429496729, the digit 5 passes, as 4294967290 / 10 is 429496729; the digit 6
        // gives 429496728 and is refused. `most` must be at least 9, or most - digit would itself
        // wrap.
        if (value > (most - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// --part K/N, with 1 <= K <= N < 2^32.
SearchPart ParsePart(const std::string &text)
{
    const std::size_t slash = text.find('/');
    // Without a slash substr takes the whole text, but n stays empty, so "3" is refused. In
    // "3/8/2" the second number would be "8/2", which is not all digits.
    const std::optional<std::uint64_t> k = WholeNumber(text.substr(0, slash), UINT32_MAX);
    const std::optional<std::uint64_t> n =
        slash == std::string::npos ? std::nullopt : WholeNumber(text.substr(slash + 1), UINT32_MAX);
    // K from 1 up and K <= N together rule out N = 0.
    if (!k || !n || *k < 1 || *k > *n)
        throw UsageError("--part takes K/N, the K-th of N shares, with K from 1 to N: --part 3/8");
    return SearchPart{static_cast<std::uint32_t>(*k), static_cast<std::uint32_t>(*n)};
}

std::uint64_t ParseSkip(const std::string &text)
{
    const std::optional<std::uint64_t> skip = WholeNumber(text, UINT64_MAX);
    if (!skip)
        throw UsageError("--skip takes a whole number of candidates");
    return *skip;
}

// A number of 0 or more, written in decimal (a fraction and an exponent may follow).
double ParseMaxChance(const std::string &text)
{
    // strtod alone would also take "inf", "nan", "0x10", leading blanks and a sign. The permitted
    // characters and the digit in front keep those out, and ".5" with them.
    const bool plain = !text.empty() && text.find_first_not_of("0123456789.eE+-") == std::string::npos &&
                       text[0] >= '0' && text[0] <= '9';
    char *end = nullptr;
    const double value = plain ? std::strtod(text.c_str(), &end) : -1.0;
    // The end pointer catches texts strtod reads only in part, such as "1e" or "1.5.2"; isfinite
    // catches those too large for a double, such as "1e999".
    if (!plain || end != text.c_str() + text.size() || !std::isfinite(value) || value < 0)
        throw UsageError("--max-chance takes a number of 0 or more: the chance finds a run may expect");
    return value;
}

// The words must match exactly, in lower case. An empty value does not get this far, as finish()
// refuses it first.
ListOrder ParseOrder(const std::string &text)
{
    if (text == "name")
        return ListOrder::Name;
    if (text == "size")
        return ListOrder::Size;
    if (text == "offset")
        return ListOrder::Offset;
    throw UsageError("--sort takes name, size or offset");
}

// The operands of match and list: the first is an archive, and so is each after it that ends in ".vfs"
// (in any case) up to the first that does not; that one and those after it are candidates.
std::size_t MatchArchiveCount(const std::vector<std::string> &operands)
{
    const auto isArchiveName = [](const std::string &operand) {
        if (operand.size() < 4)
            return false;
        std::string end = operand.substr(operand.size() - 4);
        // Only A to Z are folded, by hand, so the result does not depend on the locale.
        for (char &c : end)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return end == ".vfs";
    };
    // The first operand counts whatever its name is. For "a.bin b.VFS c.txt d.vfs" the count is 2:
    // c.txt ends the run, and d.vfs after it is no longer taken for an archive.
    std::size_t count = operands.empty() ? 0 : 1;
    while (count < operands.size() && isArchiveName(operands[count]))
        ++count;
    return count;
}

// "unknown command 'lsit'; did you mean 'list'?"
std::string UnknownCommandText(const std::string &word)
{
    // "help" has no row in kCommands, so it is added by hand to be among the words that can be
    // suggested.
    std::vector<std::string> names{"help"};
    for (const KnownCommand &known : kCommands)
        names.emplace_back(known.name);
    std::string text = "unknown command '" + word + "'";
    if (const std::optional<std::string> near = NearestWord(word, names))
        text += "; did you mean '" + *near + "'?";
    return text;
}

// "help" and "help COMMAND", as git takes them.
Arguments HelpArguments(const std::vector<std::string> &words)
{
    // helpFor is left unset for the general help and set only when a command is named.
    Arguments help;
    if (words.size() == 1 || (words.size() == 2 && (words[1] == "--help" || words[1] == "-h" || words[1] == "help")))
        return help;
    // Past this test there are exactly two words, so words[1] can be read below. This relies on
    // the caller having seen "help" as the first word.
    if (words.size() > 2)
        throw UsageError("unexpected argument '" + words[2] + "'");
    for (const KnownCommand &known : kCommands) {
        if (words[1] == known.name) {
            help.helpFor = known.command;
            return help;
        }
    }
    throw UsageError(UnknownCommandText(words[1]));
}

// The parser of one command line, with the places its values land.
class Parser {
public:
    // CLI11 keeps references to the members the options write to, so a Parser has to stay where it
    // was made for as long as it is used.
    Parser()
    {
        // Unknown words are kept rather than refused, so that they are told in our own words.
        m_app.allow_extras();
        // On Windows CLI11 would take "/x" for an option by default: a path may start so.
        m_app.allow_windows_style_options(false);
        // None is allowed, so that finish() can word that error and --version can stand alone.
        // With at most one, a later word spelled like a command stays an operand: "hash list"
        // hashes the text "list".
        m_app.require_subcommand(0, 1);
        m_app.add_flag(flagName("-V,--version"), m_version)->disable_flag_override();
        for (const KnownCommand &known : kCommands) {
            CLI::App *sub = m_app.add_subcommand(known.name);
            sub->allow_extras();
            m_subs.push_back({known.command, sub});
            define(known.command, *sub);
        }
    }

    // Every command with its options, as the parser takes them.
    std::vector<CommandOptions> table() const
    {
        std::vector<CommandOptions> commands;
        for (const auto &[command, sub] : m_subs) {
            CommandOptions entry{commandName(*sub), {}};
            for (const CLI::Option *option : sub->get_options()) {
                CommandOption known;
                for (const std::string &name : option->get_lnames())
                    known.names.push_back("--" + name);
                for (const std::string &name : option->get_snames())
                    known.names.push_back("-" + name);
                // Whether an option takes a value is known only from m_valued. One added without
                // being entered there would be listed as a flag.
                known.takesValue = std::find(m_valued.begin(), m_valued.end(), option) != m_valued.end();
                // The operands (TEXT, DIR, ARCHIVE) are options to CLI11 too, but have no name
                // with dashes, and so are left out.
                if (!known.names.empty())
                    entry.options.push_back(std::move(known));
            }
            commands.push_back(std::move(entry));
        }
        return commands;
    }

    // Good for one call per Parser: finish() moves the operands and lists out of the members.
    Arguments parse(const std::vector<std::string> &words)
    {
        try {
            return parseWords(words);
        } catch (const UsageError &error) {
            // Whatever is wrong within a command is told with that command's usage.
            const CLI::App *chosen = chosenCommand();
            // --version before a command is no part of that command.
            if (error.command() != nullptr || chosen == nullptr || !m_version.empty())
                throw;
            // The same text is thrown again with the command added. Errors that already name a
            // command went through unchanged above.
            throw UsageError(error.what(), commandName(*chosen));
        }
    }

private:
    Arguments parseWords(const std::vector<std::string> &words)
    {
        // CLI11 takes the words last first.
        std::vector<std::string> reversed(words.rbegin(), words.rend());
        try {
            // The handlers below go from the special to the general: ParseError is the base of the
            // other three, so it has to come last or it would catch them all.
            m_app.parse(reversed);
        } catch (const CLI::CallForHelp &) {
            // finish() is not run on this path, so "list --help" works although the ARCHIVE is
            // missing.
            Arguments help;
            for (const auto &[command, sub] : m_subs) {
                if (sub->parsed() > 0)
                    help.helpFor = command;
            }
            return help;
        } catch (const CLI::ArgumentMismatch &error) {
            throw UsageError(mismatchText(error.what()));
        } catch (const CLI::ConversionError &) {
            // m_minLength is the only target that is not text, so a failed conversion can only be
            // about --min-length.
            throw UsageError("--min-length takes a whole number from 1 to " + std::to_string(kMaxMinLength));
        } catch (const CLI::ParseError &error) {
            throw UsageError(error.what());
        }
        return finish(words);
    }

    static constexpr std::size_t kMaxMinLength = 4096;
    // Each thread holds the archive and a file open; more than this gains nothing on any disk.
    static constexpr std::size_t kMaxJobs = 64;

    static std::size_t parseJobs(const std::string &text)
    {
        std::size_t jobs = 0;
        // At most three digits, so stoul can neither fail nor overflow. Whatever is not a number
        // leaves jobs at 0, and the one range test below refuses it along with 0 and 65.
        const bool digits = !text.empty() && text.size() <= 3 &&
                            text.find_first_not_of("0123456789") == std::string::npos;
        if (digits)
            jobs = static_cast<std::size_t>(std::stoul(text));
        if (jobs < 1 || jobs > kMaxJobs)
            throw UsageError("--jobs takes a whole number from 1 to " + std::to_string(kMaxJobs));
        return jobs;
    }

    // "-q,--quiet{given}": each name of the flag gives the same value.
    static std::string flagName(const char *names)
    {
        // "-q,--quiet" becomes both names, each followed by kFlagGiven in braces. That value is
        // what ends up in the flag's string and makes it not empty.
        std::string text;
        for (const std::string &name : CLI::detail::split(names, ','))
            text += (text.empty() ? "" : ",") + name + "{" + kFlagGiven + "}";
        return text;
    }

    // The command parsed, or nullptr when the words named none.
    const CLI::App *chosenCommand() const
    {
        for (const auto &[command, sub] : m_subs) {
            if (sub->parsed() > 0)
                return sub;
        }
        return nullptr;
    }

    static const char *commandName(const CLI::App &sub)
    {
        // Returns the literal from kCommands and not the text held by `sub`, because the pointer
        // travels in a UsageError or a CommandOptions that outlives the Parser.
        for (const KnownCommand &known : kCommands) {
            if (sub.get_name() == known.name)
                return known.name;
        }
        return nullptr;
    }

    // "unknown option '--nam' for list; did you mean '--names'?"
    static std::string unknownOptionText(const std::string &word, const CLI::App &app, const std::string &where)
    {
        std::string text = "unknown option '" + word + "'" + where;
        // Only the part before "=" is compared, so "--nams=x" is looked up as "--nams"; the
        // message still shows the word as typed.
        if (const std::optional<std::string> near = NearestWord(word.substr(0, word.find('=')), optionNames(app)))
            text += "; did you mean '" + *near + "'?";
        return text;
    }

    // The long names of the options `app` takes, --help among them.
    static std::vector<std::string> optionNames(const CLI::App &app)
    {
        std::vector<std::string> names;
        for (const CLI::Option *option : app.get_options()) {
            for (const std::string &name : option->get_lnames())
                names.push_back("--" + name);
        }
        return names;
    }

    // The last one given wins: "--sort size --sort name" sorts by name. The option and its target
    // go into two lists at the same index, by which finish() finds options given an empty value.
    void valueOption(CLI::App &sub, const char *name, std::string &value)
    {
        m_valueOptions.push_back(sub.add_option(name, value)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
        m_valueTargets.push_back(&value);
        m_valued.push_back(m_valueOptions.back());
    }
    void flag(CLI::App &sub, const char *name, std::string &value)
    {
        sub.add_flag(flagName(name), value)->disable_flag_override();
    }
    // Each occurrence takes exactly one word. Without allow_extra_args(false) a list option would
    // go on to swallow the words after it, the archive included. These options are not in
    // m_valueOptions, so their empty values are refused separately, in takeNames() and finish().
    void repeatable(CLI::App &sub, const char *name, std::vector<std::string> &values)
    {
        m_valued.push_back(
            sub.add_option(name, values)->allow_extra_args(false)->multi_option_policy(CLI::MultiOptionPolicy::TakeAll));
    }

    // Commands share members, as list, match and scan do with m_json. That works because at most
    // one subcommand is parsed on a line.
    void define(Command command, CLI::App &sub)
    {
        if (command == Command::Hash) {
            sub.add_option("TEXT", m_operands);
            return;
        }
        if (command == Command::Pack) {
            // m_operands is a list, so the ARCHIVE lands here as well, after the DIR; finishPack()
            // tells them apart by position.
            sub.add_option("DIR", m_operands);
            repeatable(sub, "-n,--names", m_names);
            valueOption(sub, "--like", m_like);
            valueOption(sub, "--separator", m_separator);
            flag(sub, "--force", m_force);
            flag(sub, "--keep-missing", m_keepMissing);
            flag(sub, "--dry-run", m_dryRun);
            flag(sub, "-q,--quiet", m_quiet);
            flag(sub, "-v,--verbose", m_verbose);
            return;
        }
        // Takes all operands, whatever they mean; finish() splits them into archives and texts.
        sub.add_option("ARCHIVE", m_operands);
        repeatable(sub, "-n,--names", m_names);
        switch (command) {
        case Command::List:
            flag(sub, "--json", m_json);
            flag(sub, "--unknown", m_unknownOnly);
            flag(sub, "-v,--verbose", m_verbose);
            valueOption(sub, "--sort", m_sort);
            flag(sub, "--human", m_human);
            flag(sub, "--ignore-case", m_ignoreCase);
            break;
        case Command::Extract:
            valueOption(sub, "-o,--out", m_out);
            flag(sub, "-q,--quiet", m_quiet);
            flag(sub, "-v,--verbose", m_verbose);
            repeatable(sub, "--only", m_only);
            flag(sub, "--ignore-case", m_ignoreCase);
            flag(sub, "--keep-going", m_keepGoing);
            flag(sub, "--dry-run", m_dryRun);
            valueOption(sub, "-j,--jobs", m_jobs);
            break;
        case Command::Cat:
            flag(sub, "--ignore-case", m_ignoreCase);
            break;
        case Command::Unknown:
        case Command::Info:
            flag(sub, "--json", m_json);
            break;
        case Command::Match:
            valueOption(sub, "--from", m_from);
            flag(sub, "--variants", m_variants);
            flag(sub, "--json", m_json);
            valueOption(sub, "--max-chance", m_maxChance);
            valueOption(sub, "--add-to", m_addTo);
            break;
        case Command::Guess:
            valueOption(sub, "--template", m_pattern);
            repeatable(sub, "--words", m_words);
            flag(sub, "--words-from-names", m_wordsFromNames);
            defineTemplateSearch(sub);
            break;
        case Command::Recombine:
            defineTemplateSearch(sub);
            break;
        case Command::Scan:
            // valueOption() wants a string to write to and this target is a number, so the option
            // is entered in m_valued by hand.
            m_valued.push_back(
                sub.add_option("--min-length", m_minLength)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast));
            flag(sub, "--json", m_json);
            flag(sub, "--variants", m_variants);
            valueOption(sub, "--add-to", m_addTo);
            break;
        // Hash and Pack returned above.
        default: break;
        }
    }

    // The options of the searches that walk a template: guess and recombine.
    void defineTemplateSearch(CLI::App &sub)
    {
        flag(sub, "--variants", m_variants);
        flag(sub, "--json", m_json);
        valueOption(sub, "--max-chance", m_maxChance);
        valueOption(sub, "--part", m_part);
        valueOption(sub, "--skip", m_skip);
        valueOption(sub, "--add-to", m_addTo);
        valueOption(sub, "-j,--jobs", m_jobs);
    }

    // CLI11 says "--names: 1 required TEXT missing" of an option given without its value.
    static std::string mismatchText(const std::string &text)
    {
        // Makes "--names needs a value" of the text quoted above. These tests hang on the wording
        // of CLI11; a text that fits neither form is passed on as it is.
        const std::size_t colon = text.find(':');
        if (text.rfind("--", 0) == 0 && colon != std::string::npos && text.find("required", colon) != std::string::npos)
            return text.substr(0, colon) + " needs a value";
        // "quiet was given a disallowed flag override"
        const std::size_t blank = text.find(' ');
        if (text.find("flag override") != std::string::npos && blank != std::string::npos)
            return "--" + text.substr(0, blank) + " takes no value";
        return text;
    }

    // Goes from the outside in: --version, then words before the command, then leftovers of the
    // command, then empty values, and only then the operands and options. The first thing wrong is
    // the one told.
    Arguments finish(const std::vector<std::string> &words)
    {
        Arguments args;
        const CLI::App *chosen = nullptr;
        for (const auto &[command, sub] : m_subs) {
            if (sub->parsed() > 0) {
                args.command = command;
                chosen = sub;
            }
        }
        // The words before the command that are no option of the program.
        const std::vector<std::string> extras = m_app.remaining();
        if (!m_version.empty()) {
            if (chosen != nullptr || !extras.empty() || words.size() > 1)
                throw UsageError("--version takes no arguments");
            args.command = Command::Version;
            return args;
        }
        if (!extras.empty()) {
            // A lone "-" is not an option, so it is told as an unknown command.
            if (extras.front().size() > 1 && extras.front()[0] == '-')
                throw UsageError(unknownOptionText(extras.front(), m_app, ""));
            throw UsageError(UnknownCommandText(extras.front()));
        }
        if (chosen == nullptr)
            throw UsageError("no command given");
        const std::string name = chosen->get_name();
        for (const std::string &extra : chosen->remaining()) {
            // "--" only marks the end of the options and is no argument itself.
            if (extra == "--")
                continue;
            if (extra.size() > 1 && extra[0] == '-')
                throw UsageError(unknownOptionText(extra, *chosen, " for " + name));
            throw UsageError("unexpected argument '" + extra + "'");
        }
        // Catches "--out=" and "--out ''", which CLI11 accepts. The list holds the options of all
        // commands, some with the same target, so count() is needed to skip those not on this
        // line.
        for (std::size_t i = 0; i < m_valueOptions.size(); ++i) {
            if (m_valueOptions[i]->count() > 0 && m_valueTargets[i]->empty())
                throw UsageError(m_valueOptions[i]->get_name() + " needs a value");
        }

        if (args.command == Command::Hash) {
            if (m_operands.empty())
                throw UsageError("hash needs at least one TEXT");
            args.texts = std::move(m_operands);
            return args;
        }
        if (args.command == Command::Pack)
            return finishPack(std::move(args), *chosen);
        if (m_operands.empty())
            throw UsageError(name + " needs an ARCHIVE");
        const bool globsFollow = args.command == Command::Match || args.command == Command::List;
        // "match a.vfs b.vfs c.txt" has two archives and one text. Extract and cat have one
        // archive; for the remaining commands each operand is an archive.
        const std::size_t archives = globsFollow ? MatchArchiveCount(m_operands)
                                     : args.command == Command::Extract || args.command == Command::Cat
                                         ? 1
                                         : m_operands.size();
        if (args.command == Command::Cat && m_operands.size() < 2)
            throw UsageError("cat needs an ARCHIVE and at least one NAME");
        // Only extract can fail here: for the other commands this test lets in, `archives` is the
        // number of operands.
        if (!globsFollow && args.command != Command::Cat && m_operands.size() > archives)
            throw UsageError("unexpected argument '" + m_operands[archives] + "'");
        args.archives.assign(m_operands.begin(), m_operands.begin() + static_cast<std::ptrdiff_t>(archives));
        // The first archive is stored twice, here and at the front of args.archives. There is
        // always one, as m_operands is not empty and the count is at least 1.
        args.archive = args.archives.front();
        args.texts.assign(m_operands.begin() + static_cast<std::ptrdiff_t>(archives), m_operands.end());
        // The chosen command may not define the option at all, and get_option throws for an
        // unknown name, hence the test before it.
        const auto given = [&](const std::string &value) {
            return chosen->get_option_no_throw(value) != nullptr && chosen->get_option(value)->count() > 0;
        };
        args.names = takeNames();
        if (given("--out"))
            args.out = m_out;
        if (given("--from"))
            args.from = m_from;
        if (given("--add-to")) {
            // For the other file options "-" means standard input, which cannot be added to.
            if (m_addTo == kStandardInputWord)
                throw UsageError("--add-to needs a file: the finds go to standard output anyway");
            args.addTo = m_addTo;
        }
        if (given("--max-chance"))
            args.maxChance = ParseMaxChance(m_maxChance);
        if (given("--part"))
            args.part = ParsePart(m_part);
        if (given("--skip"))
            args.skip = ParseSkip(m_skip);
        // A flag the chosen command does not define was never written to, so its string is empty
        // and it comes out as false.
        args.wordsFromNames = !m_wordsFromNames.empty();
        args.json = !m_json.empty();
        args.quiet = !m_quiet.empty();
        args.verbose = !m_verbose.empty();
        args.unknownOnly = !m_unknownOnly.empty();
        args.variants = !m_variants.empty();
        for (const std::string &pattern : m_only) {
            if (pattern.empty())
                throw UsageError("--only needs a value");
        }
        args.only = std::move(m_only);
        if (given("--jobs"))
            args.jobs = parseJobs(m_jobs);
        if (given("--sort"))
            args.order = ParseOrder(m_sort);
        args.human = !m_human.empty();
        args.ignoreCase = !m_ignoreCase.empty();
        args.keepGoing = !m_keepGoing.empty();
        args.dryRun = !m_dryRun.empty();
        // Only the texts of list are held to this; those of match are candidates and may be empty.
        for (const std::string &glob : args.command == Command::List ? args.texts : std::vector<std::string>()) {
            if (glob.empty())
                throw UsageError("an empty GLOB fits no name");
        }
        args.words = std::move(m_words);
        for (const std::string &file : args.words) {
            if (file.empty())
                throw UsageError("--words needs a value");
        }
        if (args.command == Command::Guess) {
            if (!given("--template"))
                throw UsageError("guess needs a --template");
            args.pattern = m_pattern;
        }
        // Runs for commands without the option too, so kDefaultMinLength has to lie within this
        // range. The member is signed, so that -5 arrives as a number below 1.
        if (m_minLength < 1 || m_minLength > static_cast<long long>(kMaxMinLength))
            throw UsageError("--min-length takes a whole number from 1 to " + std::to_string(kMaxMinLength));
        args.minLength = static_cast<std::size_t>(m_minLength);

        // One stream cannot feed two lists.
        int fromInput = static_cast<int>(std::count(args.names.begin(), args.names.end(), kStandardInputWord));
        fromInput += args.from == "-" ? 1 : 0;
        fromInput += static_cast<int>(std::count(args.words.begin(), args.words.end(), kStandardInputWord));
        // "--names - --from -" adds up to 2 and is refused. Two "-" under --names alone were
        // already refused by takeNames().
        if (fromInput > 1)
            throw UsageError("standard input can feed only one of --names, --from and --words");
        return args;
    }

    Arguments finishPack(Arguments args, const CLI::App &chosen)
    {
        if (m_operands.size() < 2)
            throw UsageError("pack needs a DIR and an ARCHIVE");
        if (m_operands.size() > 2)
            throw UsageError("unexpected argument '" + m_operands[2] + "'");
        args.dir = m_operands[0];
        args.archive = m_operands[1];
        // No test for a missing option as in finish(): pack defines both names asked for here.
        const auto given = [&](const std::string &option) { return chosen.get_option(option)->count() > 0; };
        args.names = takeNames();
        if (given("--like"))
            args.like = m_like;
        if (given("--separator")) {
            if (m_separator != "/" && m_separator != "\\")
                throw UsageError("--separator takes / or \\");
            // The comparison above leaves only texts of one character, so the first is the whole
            // value.
            args.separator = m_separator[0];
        }
        args.force = !m_force.empty();
        args.keepMissing = !m_keepMissing.empty();
        args.dryRun = !m_dryRun.empty();
        args.quiet = !m_quiet.empty();
        args.verbose = !m_verbose.empty();
        // Has to come after --like was carried over, since it looks at args.like.
        if (args.keepMissing && !args.like)
            throw UsageError("--keep-missing needs --like");
        return args;
    }

    // Empties m_names, so it is called once per line, by finish() or by finishPack().
    std::vector<std::string> takeNames()
    {
        for (const std::string &file : m_names) {
            if (file.empty())
                throw UsageError("--names needs a value");
        }
        if (std::count(m_names.begin(), m_names.end(), kStandardInputWord) > 1)
            throw UsageError("standard input can feed only one --names");
        return std::move(m_names);
    }

    static constexpr const char *kStandardInputWord = "-";

    CLI::App m_app{"", "vfsunpack"};
    // The pointers here and in the option lists belong to m_app, which frees them.
    std::vector<std::pair<Command, CLI::App *>> m_subs;
    std::vector<CLI::Option *> m_valueOptions;
    // m_valueTargets[i] is the string that m_valueOptions[i] writes to.
    std::vector<const std::string *> m_valueTargets;
    std::vector<const CLI::Option *> m_valued;  // every option that takes a value
    std::string m_version;
    // The operands of the chosen command in the order typed.
    std::vector<std::string> m_operands;
    std::string m_out, m_from, m_pattern;
    std::string m_jobs;
    std::string m_sort, m_human, m_ignoreCase, m_keepGoing, m_dryRun;
    std::string m_json, m_quiet, m_verbose, m_unknownOnly, m_variants, m_wordsFromNames;
    std::string m_maxChance, m_part, m_skip, m_addTo;
    std::string m_like, m_separator, m_force, m_keepMissing;
    std::vector<std::string> m_names, m_only, m_words;
    long long m_minLength = static_cast<long long>(kDefaultMinLength);
};

}  // namespace

Arguments ParseArguments(const std::vector<std::string> &words)
{
    if (words.empty())
        throw UsageError("no command given");
    // Taken before CLI11 sees the line, as "help" is not one of its subcommands. It counts only as
    // the first word.
    if (words.front() == "help")
        return HelpArguments(words);
    // Hidden: the build makes the shells' completions with it.
    if (words.front() == "completion") {
        if (words.size() != 2)
            throw UsageError("completion takes one SHELL: bash, zsh or fish");
        // The name of the shell is passed on unchecked.
        Arguments completion;
        completion.command = Command::Completion;
        completion.texts = {words[1]};
        return completion;
    }
    return Parser().parse(words);
}

std::vector<CommandOptions> CommandTable()
{
    // Nothing is parsed here; the constructor alone defines the options that table() reads.
    return Parser().table();
}

// Gives nullptr for a command without a row in kCommands, so callers must be ready for that.
const char *CommandName(Command command)
{
    for (const KnownCommand &known : kCommands) {
        if (known.command == command)
            return known.name;
    }
    return nullptr;
}

}  // namespace brimvale::cli
