// Paths that pass through a toolkit's own strings on their way to and from its open dialog. A
// toolkit that keeps text as Unicode decodes each name it lists, and a byte that is not valid in
// its encoding becomes U+FFFD: the path it hands back then names no file, and the folder it is
// given may be one it cannot show. These helpers bring back the system's bytes; they are written
// without a toolkit and take its decoding as a function.
#pragma once

#include <functional>
#include <string>

namespace brimvale {

// What the toolkit makes of some bytes when it decodes them into its own text and encodes that
// again: the bytes themselves when they are valid in its encoding, else the same text with
// U+FFFD (as UTF-8) in place of what it could not decode.
using ToolkitRoundTrip = std::function<std::string(const std::string &bytes)>;

// The path the dialog returned, with the system's bytes for every name that the toolkit could not
// decode. Each component that holds U+FFFD is looked up in its folder (as recovered so far): the
// one name there that the toolkit shows as that component replaces it. When no name, or more than
// one, looks like that, or the folder cannot be read, the component stays as the dialog gave it,
// and opening the path fails as for any missing file. A path without U+FFFD is returned as it is.
std::string ChosenPathBytes(const std::string &returned, const ToolkitRoundTrip &roundTrip);

// The part of `folder` that the toolkit can show: `folder` itself when the toolkit decodes each
// of its components, else the folder above the first one that it cannot, with its separator.
std::string ShowableFolder(const std::string &folder, const ToolkitRoundTrip &roundTrip);

}  // namespace brimvale
