#include "entry_copy.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "failure.h"

namespace brimvale {

namespace {

// A long copy looks at the stop request between spans of this many bytes (about 64 MiB, in whole
// chunks): a stop asked for during an entry of gigabytes comes within a moment.
constexpr std::uint32_t kStopSpan = kCopyChunk * 1092;

// Throws RunStopped when `stop` says so.
void LookForStop(const std::function<bool()> &stop)
{
    if (stop && stop())
        throw RunStopped();
}

// The system copies the entry a span at a time, without the bytes passing through here. Gives
// what it copied: less than `size` when the entry runs past the end of the archive, or when the
// system cannot copy between these files at all.
std::size_t CopyInSystem(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size,
                         const std::function<bool()> &stop)
{
    std::size_t copied = 0;
    for (;;) {
        const std::size_t span = std::min<std::uint32_t>(size - static_cast<std::uint32_t>(copied), kStopSpan);
        const std::size_t done = output.copyFrom(archive, std::uint64_t{offset} + copied, span);
        copied += done;
        if (done < span || copied == size)
            return copied;
        LookForStop(stop);
    }
}

void CopyEntryData(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size,
                   const std::function<bool()> &stop)
{
    // A zero size must not reach the copy: a count of 0 would mean "everything".
    if (size == 0)
        return;
    // When the system's copy comes back short, the file is cut back to the last whole chunk and
    // the rest goes through the buffer below: exactly the whole chunks before the failing read
    // stay on disk, as a copy chunk by chunk would leave.
    const std::size_t copied = CopyInSystem(output, archive, offset, size, stop);
    if (copied == size)
        return;
    const std::size_t kept = copied - copied % kCopyChunk;
    if (kept < copied) {
        output.seek(output.position() - (copied - kept));
        if (!output.truncate(output.position()))
            throw Failure::StreamWrite();
    }

    std::uint32_t done = static_cast<std::uint32_t>(kept);
    const std::size_t bufferSize = std::min<std::size_t>(size - done, kCopyChunk);
    const std::unique_ptr<char[]> buffer(new char[bufferSize]);
    while (done < size) {
        const std::size_t n = std::min<std::size_t>(size - done, bufferSize);
        if (archive.readAt(buffer.get(), n, std::uint64_t{offset} + done) != n)
            throw Failure::StreamRead();
        if (output.write(buffer.get(), n) != n)
            throw Failure::StreamWrite(platform::ErrorTextOf(output));
        done += static_cast<std::uint32_t>(n);
        if (done < size && done % kStopSpan == 0)
            LookForStop(stop);
    }
}

}  // namespace

void ExtractEntry(const std::string &path, platform::File &archive, std::uint32_t offset, std::uint32_t size)
{
    platform::File output = platform::File::CreateForWriting(path);
    FillEntryFile(output, archive, offset, size, platform::FullPath(path), {});
}

void FillEntryFile(platform::File &output, platform::File &archive, std::uint32_t offset, std::uint32_t size,
                   const std::string &path, const std::function<bool()> &stop)
{
    try {
        CopyEntryData(output, archive, offset, size, stop);
        if (!output.close())
            throw Failure::StreamWrite(platform::ErrorTextOf(output));
    } catch (const Failure &failure) {
        if (failure.kind() != FailureKind::StreamWrite)
            throw;
        throw failure.about("Writing \"" + path + "\"");
    }
}

}  // namespace brimvale
