/*
 * Builds the failure for each way an entry is refused, pairing a kind that callers can tell apart
 * with a message that quotes the entry's name as given.
 */
#include "vfs_failure.h"

namespace brimvale {

Failure OutsideRootFailure(const std::string &entryName)
{
    return Failure(VfsFailureKind::OutsideRoot, "Entry \"" + entryName + "\" lies outside the output folder");
}

Failure OverArchiveFailure(const std::string &entryName)
{
    return Failure(VfsFailureKind::OverArchive, "Entry \"" + entryName + "\" would overwrite the archive");
}

Failure ReservedNameFailure(const std::string &entryName)
{
    return Failure(VfsFailureKind::ReservedName, "Entry \"" + entryName + "\" is not a valid file name on this system");
}

}  // namespace brimvale
