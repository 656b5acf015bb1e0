// vfsunpack cat: entries' bytes on standard output, nothing written to disk.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "failure.h"
#include "messages.h"
#include "name_patterns.h"
#include "platform.h"
#include "surveyed_archive.h"

namespace brimvale::cli {

namespace {

constexpr int kExitFailure = 1;
constexpr std::size_t kCopyChunk = std::size_t{1} << 20;

// The entry's bytes onto standard output, a chunk at a time; the archive's position is free.
void CopyToOutput(platform::File &archive, const VfsEntry &entry, const std::string &name, char *buffer)
{
    archive.seek(entry.Offset);
    std::uint32_t remaining = entry.Size;
    while (remaining > 0) {
        const std::size_t n = std::min<std::size_t>(remaining, kCopyChunk);
        const std::size_t got = archive.read(buffer, n);
        // What was read is passed on before the failure is told, as cat does.
        if (std::fwrite(buffer, 1, got, stdout) != got)
            throw Failure::StreamWrite().about("Writing standard output");
        if (got != n) {
            const std::string reason = archive.readFailed() ? platform::ErrorTextOf(archive) : std::string();
            throw Failure::StreamRead(reason).about("Entry \"" + name + "\" runs past the end of the archive");
        }
        remaining -= static_cast<std::uint32_t>(n);
    }
}

}  // namespace

int RunCat(const Arguments &args)
{
    std::optional<Survey> survey = SurveyArchives(args);
    if (!survey)
        return kExitFailure;
    SurveyedArchive &surveyed = survey->archives.front();
    // Every NAME must take an entry before a byte is written, so that a mistyped one is not
    // noticed only after the others' bytes.
    // A NAME takes the entry it names as list shows it, or every entry its glob fits.
    NamePatterns wanted(args.texts, args.ignoreCase || platform::NamesIgnoreCase(), true);
    std::vector<std::pair<const VfsEntry *, std::string>> taken;
    for (const VfsEntry &entry : surveyed.table) {
        std::string name = survey->nameOf(entry);
        if (wanted.fits(name))
            taken.emplace_back(&entry, std::move(name));
    }
    const std::vector<std::string> unused = wanted.unused();
    for (const std::string &text : unused)
        PrintError("No entry of \"" + args.archive + "\" is named or fits \"" + text + "\"");
    if (!unused.empty())
        return kExitFailure;
    platform::SetStandardOutputBinary();
    const std::unique_ptr<char[]> buffer(new char[kCopyChunk]);
    for (const auto &[entry, name] : taken)
        CopyToOutput(surveyed.archive.file, *entry, name, buffer.get());
    return 0;
}

}  // namespace brimvale::cli
