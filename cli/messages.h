// What vfsunpack tells on standard error, and the finds it prints.
#pragma once

#include <string>
#include <string_view>

#include "failure.h"
#include "line_reader.h"

namespace brimvale::cli {

// "vfsunpack: TEXT." on standard error, after whatever standard output holds so far.
void PrintError(const std::string &text);
// The same as a warning: "vfsunpack: warning: TEXT."
void PrintWarning(const std::string &text);
// A failure: its text, the window's, then whatever context it carries: "vfsunpack: TEXT. CONTEXT."
void PrintFailure(const Failure &failure);

// The warning that lines of `list` ("the names list") were left out for being longer than any
// path: how many, and the first of them.
std::string LongLinesText(const std::string &list, const LinesRead &read);

// A name found for an unknown entry, on a line of standard output of its own, ready to append to
// the names list, and flushed, so that a run stopped later leaves it printed. A name with control
// bytes is shown with them escaped, and a warning says that the names list needs the bytes.
void PrintFind(std::string_view name, std::string_view after = {});

// A candidate whose hash is that of an entry named otherwise.
void PrintCollision(std::string_view candidate, unsigned hash, std::string_view name);

// Told before a search when the hash library's GetHash is not FNV-1a, so that the program's own
// kernels cannot stand in for it.
extern const char *const kSlowLibraryNote;

}  // namespace brimvale::cli
