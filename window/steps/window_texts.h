// The fixed texts of the windows: menus, the report's column titles, the open dialog and the
// About window, the same in every window of the program. Menu texts mark their access key with
// '&', as both toolkits read it.
#pragma once

#include <array>

#include "window_layout.h"

namespace brimvale {

inline constexpr const char *kFileMenuText = "&File";
inline constexpr const char *kOpenMenuText = "&Open";
inline constexpr const char *kExitMenuText = "&Exit";
inline constexpr const char *kHelpMenuText = "&Help";
inline constexpr const char *kAboutMenuText = "&About";

inline constexpr std::array<const char *, kReportColumnCount> kReportColumnTitles = {"Hash / FileName", "Offset",
                                                                                      "Size"};

inline constexpr const char *kOpenDialogTitle = "Open VFS archive";
// The name of the open dialog's one filter; each toolkit adds its patterns in its own form.
inline constexpr const char *kArchiveFilterName = "Brimvale Archives (*.VFS)";

inline constexpr const char *kAboutTitle = "About";
inline constexpr const char *kCreditText = "Written by the Brimvale VFS Unpacker authors";
inline constexpr const char *kWebLabelText = "Web :";
inline constexpr const char *kWebSiteText = "https://forum.brimvale.example/";
inline constexpr const char *kOkButtonText = "OK";

}  // namespace brimvale
