// The copy of an entry's bytes from the archive into its file, and the stop that can cut it short.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform.h"

namespace brimvale {

// A run stopped because its stopRequested said so (see UnpackOptions). Every entry before it is
// whole; files made for entries whose data was still queued are removed again; the archive is
// closed.
class RunStopped : public std::exception {
public:
    const char *what() const noexcept override { return "Stopped"; }
};

// What an entry's copy reads and writes at a time, at most: where a read fails, the file keeps
// the whole chunks copied before it.
constexpr std::size_t kCopyChunk = 61440;

// Writes `size` bytes of the archive from `offset` into a new file at `path` (an existing file
// is replaced by a new one), through one buffer of at most kCopyChunk bytes. The archive is read
// at the entry's offset, its own position never moved. Throws Failure "Cannot create file"
// (nothing written), "Stream read error" (the file keeps the whole chunks copied before the
// failing read) or "Stream write error" (also when the system reports an error only as the file
// is closed).
void ExtractEntry(const std::string &path, platform::File &archive, std::uint32_t offset, std::uint32_t size);

// The copy half of ExtractEntry: `size` bytes of the archive from `offset` into `output` at its
// position, in chunks of at most kCopyChunk bytes, then closes `output`; the archive's own
// position is never moved. Throws Failure "Stream read error" or "Stream write error" as
// ExtractEntry does, the latter with `path` (the file's, as messages show it) and the system's
// reason as its context. `stop`, when set, is asked between spans of about 64 MiB of a long
// copy; true throws RunStopped, `output` left open with what was copied.
void FillEntryFile(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size,
                   const std::string &path, const std::function<bool()> &stop);

}  // namespace brimvale
