// The search over every candidate of a template, on every core: what guess runs, and
// recombine with a template over the known names' parts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "arguments.h"
#include "find_report.h"
#include "name_search.h"
#include "name_template.h"

namespace brimvale::cli {

struct TemplateSearch {
    const NameTemplate &pattern;
    // What the count line says before "N candidates": "" for guess, the parts for recombine.
    std::string countPrefix;
    FindOrigin origin;  // its chance is filled in by the run
    // The candidates are made of the names lists' own lines, so that a --skip holds only for the
    // same lists: lines added since change which candidate a number stands for.
    bool madeOfNames = false;
};

// Runs the search that `args` asks for (its --part, --skip, --variants, --max-chance, --json
// and --add-to) over `survey`: tells the count of candidates and the chance finds expected on
// standard error, refuses a run above --max-chance (a failure), tries every candidate of the
// run's share against the unknown hashes of all the archives at once, and prints each find.
// A run stopped by a signal, or ended by a failure, tells first how far it got, as the --skip
// that resumes it. Returns the exit status; throws a failure that ended it, and UsageError for
// a --part or --skip that the template cannot take.
int RunTemplateSearch(const Arguments &args, Survey &survey, TemplateSearch search);

}  // namespace brimvale::cli
