/*
 * Turns the parser's table of commands and options into a completion script for one of three
 * shells. CompletionScript fetches the table and hands it to the builder for the shell asked for;
 * each builder returns the whole script as text and keeps no state. The bash and zsh scripts share
 * one plan: the first word is completed from the command names, then a case on that word picks the
 * command's options. The fish script has a line for each option instead.
 */
#include "completion.h"

#include <string>
#include <vector>

#include "arguments.h"

namespace brimvale::cli {

namespace {

// What follows --sort; every other value is a file, a folder or free text.
const char *const kSortValues = "name size offset";

// The shells split the result at its spaces again, so no word may hold a space itself.
std::string Joined(const std::vector<std::string> &words)
{
    std::string text;
    for (const std::string &word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// "help" is added after the table's own commands, so it is offered as the first word and again
// after "help".
std::string CommandNames(const std::vector<CommandOptions> &table)
{
    std::vector<std::string> names;
    for (const CommandOptions &command : table)
        names.emplace_back(command.command);
    names.emplace_back("help");
    return Joined(names);
}

std::vector<std::string> OptionNames(const CommandOptions &command)
{
    std::vector<std::string> names;
    for (const CommandOption &option : command.options)
        names.insert(names.end(), option.names.begin(), option.names.end());
    return names;
}

std::string BashScript(const std::vector<CommandOptions> &table)
{
    std::string cases;
    // Each command becomes one branch of the script's case: "list" with the names "--names" and
    // "-n" gives list) options="--names -n" ;;. The branch only sets the variable; the tests after
    // esac use it.
    for (const CommandOptions &command : table)
        cases += "        " + std::string(command.command) + ") options=\"" + Joined(OptionNames(command)) + "\" ;;\n";
    // COMP_CWORD counts from 0 with the program's name first, so 1 is the command and 2 is the
    // word after "help". The test for --sort comes before the one for a dash, so that its values
    // win over option names.
    return "# bash completion for vfsunpack; made by `vfsunpack completion bash`.\n"
           "_vfsunpack()\n"
           "{\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]} options\n"
           "    if [ \"$COMP_CWORD\" -eq 1 ]; then\n"
           "        COMPREPLY=($(compgen -W \"" + CommandNames(table) + " --help --version\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    case ${COMP_WORDS[1]} in\n" + cases +
           "        help) [ \"$COMP_CWORD\" -eq 2 ] && COMPREPLY=($(compgen -W \"" + CommandNames(table) +
           "\" -- \"$cur\")); return ;;\n"
           "        *) return ;;\n"
           "    esac\n"
           "    if [ \"$previous\" = --sort ]; then\n"
           "        COMPREPLY=($(compgen -W \"" + kSortValues + "\" -- \"$cur\"))\n"
           "    elif [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
           "    else\n"
           "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "    fi\n"
           "}\n"
           "complete -o filenames -F _vfsunpack vfsunpack\n";
}

std::string ZshScript(const std::vector<CommandOptions> &table)
{
    std::string cases;
    for (const CommandOptions &command : table)
        cases += "    " + std::string(command.command) + ") options=(" + Joined(OptionNames(command)) + ") ;;\n";
    // The #compdef line must stay the very first, since zsh looks there to learn which program the
    // file completes. CURRENT counts from 1, so 2 here is the word that bash calls 1.
    return "#compdef vfsunpack\n"
           "# zsh completion for vfsunpack; made by `vfsunpack completion zsh`.\n"
           "local -a options\n"
           "if (( CURRENT == 2 )); then\n"
           "    compadd -- " + CommandNames(table) + " --help --version\n"
           "    return\n"
           "fi\n"
           "case $words[2] in\n" + cases +
           "    help) (( CURRENT == 3 )) && compadd -- " + CommandNames(table) + "; return ;;\n"
           "    *) return 1 ;;\n"
           "esac\n"
           "if [[ $words[CURRENT-1] == --sort ]]; then\n"
           "    compadd -- " + kSortValues + "\n"
           "elif [[ $PREFIX == -* ]]; then\n"
           "    compadd -- $options\n"
           "else\n"
           "    _files\n"
           "fi\n";
}

std::string FishScript(const std::vector<CommandOptions> &table)
{
    std::string text = "# fish completion for vfsunpack; made by `vfsunpack completion fish`.\n"
                       "complete -c vfsunpack -n __fish_use_subcommand -f -a '" + CommandNames(table) + "'\n"
                       "complete -c vfsunpack -n __fish_use_subcommand -s V -l version\n"
                       "complete -c vfsunpack -n '__fish_seen_subcommand_from help' -f -a '" + CommandNames(table) +
                       "'\n";
    for (const CommandOptions &command : table) {
        for (const CommandOption &option : command.options) {
            text += "complete -c vfsunpack -n '__fish_seen_subcommand_from " + std::string(command.command) + "'";
            // Fish wants names without their dashes: "--names" becomes -l names and "-n" becomes
            // -s n, both on the one line of their option.
            for (const std::string &name : option.names)
                text += (name.rfind("--", 0) == 0 ? " -l " + name.substr(2) : " -s " + name.substr(1));
            // In fish -r asks for a value and still offers files, while -x asks for one and offers
            // no files, which suits the fixed words of --sort. The test reads the first name only,
            // so "--sort" must stand first in its option.
            if (option.takesValue)
                text += option.names.front() == "--sort" ? std::string(" -x -a '") + kSortValues + "'" : " -r";
            text += "\n";
        }
    }
    return text;
}

}  // namespace

std::string CompletionScript(const std::string &shell)
{
    const std::vector<CommandOptions> table = CommandTable();
    if (shell == "bash")
        return BashScript(table);
    if (shell == "zsh")
        return ZshScript(table);
    if (shell == "fish")
        return FishScript(table);
    throw UsageError("completion takes bash, zsh or fish, not '" + shell + "'");
}

}  // namespace brimvale::cli
