// The failures that extraction and packing raise: an entry refused, a tree or an archive that
// packing will not take.
#pragma once

#include <string>

#include "failure.h"

namespace brimvale {

// Their kinds, as Failure::kind() gives them.
namespace VfsFailureKind {
// "Entry "%s" lies outside the output folder"
inline constexpr FailureKind OutsideRoot = static_cast<FailureKind>(kFirstKindAbove);
// "Entry "%s" would overwrite the archive"
inline constexpr FailureKind OverArchive = static_cast<FailureKind>(kFirstKindAbove + 1);
// "Entry "%s" is not a valid file name on this system"
inline constexpr FailureKind ReservedName = static_cast<FailureKind>(kFirstKindAbove + 2);
// A tree or an archive that packing will not take; the text says why.
inline constexpr FailureKind PackRefused = static_cast<FailureKind>(kFirstKindAbove + 3);
}  // namespace VfsFailureKind

Failure OutsideRootFailure(const std::string &entryName);
Failure OverArchiveFailure(const std::string &entryName);
Failure ReservedNameFailure(const std::string &entryName);

}  // namespace brimvale
