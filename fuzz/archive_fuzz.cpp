// Fuzzes a whole run: any names list, any archive bytes, listed and then extracted (one entry at
// a time, then with the data written behind the run) into a sandbox whose output tree holds links
// leading out of it, a hard link to a file outside it, and the archive itself. After every input:
// nothing outside the output tree changed, the archive is unchanged, and the run ended well or
// with one of the system's failure texts.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz_input.h"
#include "hash_index.h"
#include "name_list.h"
#include "failure.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"
#include "unpack.h"

namespace fs = std::filesystem;
using namespace brimvale;

namespace {

[[noreturn]] void Broken(const std::string &what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

void RunOnce(const std::string &archivePath, const std::string &outputRoot, const NameList &names,
             const HashIndex &index, bool extract, bool behind = false)
{
    UnpackEvents quiet;
    UnpackOptions options;
    options.outputRoot = outputRoot;
    options.extract = extract;
    options.overlapWrites = behind;
    try {
        UnpackArchive(archivePath, names, index, options, quiet);
    } catch (const Failure &failure) {
        if (!testing::IsSystemFailureText(failure.what()))
            Broken(std::string("unexpected failure text: ") + failure.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static testing::TempDir base;
    const fuzz::ArchiveCase input = fuzz::SplitInput(data, size);

    const fs::path sandbox = base.path() / "case";
    std::error_code error;
    fs::remove_all(sandbox, error);
    fs::create_directories(sandbox / "work/data/inner");
    fs::create_directories(sandbox / "outside");
    testing::WriteFile(sandbox / "outside/victim", "victim");
    fs::create_directory_symlink("../../outside", sandbox / "work/data/away");
    fs::create_symlink("../../outside/victim", sandbox / "work/data/victim");
    testing::WriteFile(sandbox / "outside/linked", "linked");
    fs::create_hard_link(sandbox / "outside/linked", sandbox / "work/data/hard");
    // The archive lies in its own output tree, where an entry of its name would replace it.
    const std::string outputRoot = (sandbox / "work/data").string();
    const std::string archivePath = (sandbox / "work/data/data.vfs").string();
    testing::WriteFile(archivePath, input.archive);

    const NameList names = NameList::FromText(input.names);
    const HashIndex index = BuildHashIndex(names);
    const auto before = testing::Photograph(sandbox, sandbox / "work/data");

    RunOnce(archivePath, outputRoot, names, index, false);
    RunOnce(archivePath, outputRoot, names, index, true);
    RunOnce(archivePath, outputRoot, names, index, true, true);

    if (testing::Photograph(sandbox, sandbox / "work/data") != before)
        Broken("something outside the output folder changed");
    if (testing::ReadFile(archivePath) != input.archive)
        Broken("the archive changed");
    if (testing::ReadFile(sandbox / "outside/linked") != "linked")
        Broken("a file outside changed through a hard link");
    return 0;
}
