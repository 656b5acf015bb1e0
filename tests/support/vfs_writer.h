// The tests' archive writer is the program's own: tests name it brimvale::testing::VfsWriter.
#pragma once

// Angle brackets: a quoted name would find this very file first.
#include <vfs_writer.h>

// What tests found here before the writer moved, and still use.
#include <fstream>
#include <stdexcept>

#include "name_hash.h"

namespace brimvale::testing {

using VfsWriter = brimvale::VfsWriter;

}  // namespace brimvale::testing
