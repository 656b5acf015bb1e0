// What the end-to-end tests of vfsunpack share: the build's own program run on given words, and
// the fixtures of tests/support they all use, named in brimvale as the tests call them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/temp_dir.h"
#include "support/vfs_writer.h"

namespace brimvale {
namespace testing {

// The vfsunpack of this build (VFSUNPACK_PATH, set by the test program's build) run with `args`,
// in `folder` when one is given: its exit status and what it printed.
inline ProcessResult Vfsunpack(const std::vector<std::string> &args, const std::string &folder = std::string())
{
    return RunProcess(VFSUNPACK_PATH, args, folder);
}

}  // namespace testing

namespace fs = std::filesystem;
using testing::ProcessResult;
using testing::ReadFile;
using testing::TempDir;
using testing::Vfsunpack;
using testing::VfsWriter;
using testing::WriteFile;

}  // namespace brimvale
