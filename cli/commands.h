// The commands that look for the names of unknown entries. Each returns the exit status, and
// throws what a failure throws (Failure, std::bad_alloc, UsageError).
#pragma once

#include "arguments.h"

namespace brimvale::cli {

int RunUnknown(const Arguments &args);
int RunMatch(const Arguments &args);
int RunGuess(const Arguments &args);
int RunScan(const Arguments &args);
// Every known folder with every known base name and extension (guess_command.cpp).
int RunRecombine(const Arguments &args);
// Builds an archive from a folder tree (pack_command.cpp).
int RunPack(const Arguments &args);

}  // namespace brimvale::cli
