// Where the controls of the main window and the About window lie, how wide the report's columns
// and the status panels are, and the windows' font: the same in every window of the program.
// Sizes and places are in pixels of the client area at 96 dots per inch; the toolkits scale them
// on other screens.
#pragma once

#include <array>

namespace brimvale {

struct Place {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The top left corner of a label, which is as large as its text.
struct Corner {
    int left = 0;
    int top = 0;
};

// Tahoma with a character height of 11 pixels (8 points), the caption of the About window twice
// as large and one more.
inline constexpr const char *kWindowFontFace = "Tahoma";
inline constexpr int kWindowFontPixels = 11;
inline constexpr int kAppNameFontPixels = 21;

// The main window.
inline constexpr int kMainClientWidth = 647;
inline constexpr int kMainClientHeight = 462;
inline constexpr int kStatusBarHeight = 19;
inline constexpr Place kHashStringPlace{8, 8, 545, 21};
inline constexpr Place kStrHashPlace{560, 8, 81, 21};
inline constexpr Place kReportPlace{8, 38, 633, 400};
// Along the bottom of the client area, as wide as it.
inline constexpr Place kStatusBarPlace{0, kMainClientHeight - kStatusBarHeight, kMainClientWidth, kStatusBarHeight};
inline constexpr int kReportColumnCount = 3;
inline constexpr std::array<int, kReportColumnCount> kReportColumnWidths = {450, 80, 80};
inline constexpr int kStatusPanelCount = 3;

// One status panel across the bar.
struct PanelSpan {
    int left = 0;
    int width = 0;
};

// The panels of a status bar `barWidth` wide, left to right: the first two as wide as they are
// made, the last one the rest of the bar (none when the first two fill it).
std::array<PanelSpan, kStatusPanelCount> StatusPanelSpans(int barWidth);

// The right edge of each panel as a status bar control takes them: -1, the bar's end, for the
// last one.
std::array<int, kStatusPanelCount> StatusPanelEdges();

// The About window.
inline constexpr int kAboutClientWidth = 372;
inline constexpr int kAboutClientHeight = 127;
inline constexpr Place kAboutIconPlace{16, 21, 33, 33};
inline constexpr Corner kAboutAppNameCorner{63, 8};
inline constexpr Corner kAboutCreditCorner{64, 38};
inline constexpr Corner kAboutWebCorner{64, 56};
inline constexpr Corner kAboutWebSiteCorner{96, 56};
inline constexpr Place kAboutOkPlace{288, 96, 75, 25};
// A bevel 9 pixels high whose etched line runs along its top.
inline constexpr Place kAboutBevelPlace{8, 88, 353, 9};

}  // namespace brimvale
