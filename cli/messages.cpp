/*
 * Words what the program tells its user. PrintWarning, PrintFailure and PrintCollision build a
 * sentence and hand it to PrintError, which adds the prefix, the closing stop and the escaping for
 * the terminal. LongLinesText returns its text for the caller to print, and PrintFind writes to
 * standard output instead.
 */
#include "messages.h"

#include <cstdio>

#include "hash_text.h"
#include "failure.h"
#include "terminal_text.h"

namespace brimvale::cli {

void PrintError(const std::string &text)
{
    // Standard output is buffered apart from standard error: without the flush, lines printed
    // earlier could show up after this message.
    std::fflush(stdout);
    std::fprintf(stderr, "vfsunpack: %s\n", TerminalText(WithClosingStop(text)).c_str());
}

void PrintWarning(const std::string &text)
{
    PrintError("warning: " + text);
}

void PrintFailure(const Failure &failure)
{
    // The failure's own text is closed here because the context follows it as a second sentence,
    // which PrintError closes.
    if (failure.context().empty())
        PrintError(failure.what());
    else
        PrintError(WithClosingStop(failure.what()) + " " + failure.context());
}

std::string LongLinesText(const std::string &list, const LinesRead &read)
{
    const std::string first = std::to_string(read.firstLongLine.value_or(0));
    const std::string bound = " longer than any path (" + std::to_string(kLongestListLine) + " bytes)";
    if (read.longLines == 1)
        return "line " + first + " of " + list + " is" + bound + "; it is ignored";
    return std::to_string(read.longLines) + " lines of " + list + ", the first on line " + first + ", are" + bound +
           "; they are ignored";
}

void PrintFind(std::string_view name, std::string_view after)
{
    const std::string shown = TerminalText(name);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    if (!after.empty())
        std::fwrite(after.data(), 1, after.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    // An escaped byte takes four characters (\xHH) instead of one, so unequal lengths show that
    // something was escaped.
    if (shown.size() != name.size()) {
        PrintWarning("the name \"" + shown + "\" holds control bytes, shown as \\xHH; the names list needs the bytes "
                     "themselves");
    }
}

void PrintCollision(std::string_view candidate, unsigned hash, std::string_view name)
{
    PrintError("collision: \"" + std::string(candidate) + "\" has the hash " + HashText(hash) + " of \"" +
               std::string(name) + "\"");
}

const char *const kSlowLibraryNote = "the hash library beside the program does not give FNV-1a's hashes, so each "
                                     "candidate goes through its GetHash, which is slower";

}  // namespace brimvale::cli
