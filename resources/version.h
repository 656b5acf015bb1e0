#pragma once

namespace brimvale {

// The version the status bar and `vfsunpack --version` show.
inline constexpr const char *kVersionText = "v0.0.1b [r7]";

}  // namespace brimvale
