// The commands that look for the names of unknown entries. Each returns the exit status, and
// throws what a failure throws (Failure, std::bad_alloc, UsageError).
#pragma once

#include "arguments.h"

namespace brimvale::cli {

// One line, or one JSON object, per entry (list_command.cpp).
int RunList(const Arguments &args);
int RunUnknown(const Arguments &args);
int RunMatch(const Arguments &args);
int RunGuess(const Arguments &args);
int RunScan(const Arguments &args);
// Every known folder with every known base name and extension (guess_command.cpp).
int RunRecombine(const Arguments &args);
// Builds an archive from a folder tree (pack_command.cpp).
int RunPack(const Arguments &args);
// Entries' bytes on standard output (cat_command.cpp).
int RunCat(const Arguments &args);
// What each archive holds and how its table lays the data out (info_command.cpp).
int RunInfo(const Arguments &args);

}  // namespace brimvale::cli
