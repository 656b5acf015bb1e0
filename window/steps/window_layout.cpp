/*
 * Both functions add up the same table of fixed widths, so spans and edges agree on where the
 * panels meet.
 */
#include "window_layout.h"

#include <algorithm>

namespace brimvale {

namespace {

// The last panel has no width of its own.
constexpr std::array<int, kStatusPanelCount - 1> kPanelWidths = {150, 400};

}  // namespace

std::array<PanelSpan, kStatusPanelCount> StatusPanelSpans(int barWidth)
{
    std::array<PanelSpan, kStatusPanelCount> spans{};
    int left = 0;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        // A bar 647 wide gives {0, 150}, {150, 400} and {550, 97}; one narrower than 550 gives the
        // last panel width 0 instead of a negative one.
        const int width = i + 1 < kStatusPanelCount ? kPanelWidths[static_cast<std::size_t>(i)]
                                                    : std::max(0, barWidth - left);
        spans[static_cast<std::size_t>(i)] = {left, width};
        left += width;
    }
    return spans;
}

std::array<int, kStatusPanelCount> StatusPanelEdges()
{
    std::array<int, kStatusPanelCount> edges{};
    int right = 0;
    for (int i = 0; i + 1 < kStatusPanelCount; ++i) {
        // The running sum gives the edges 150 and 550.
        right += kPanelWidths[static_cast<std::size_t>(i)];
        edges[static_cast<std::size_t>(i)] = right;
    }
    edges.back() = -1;
    return edges;
}

}  // namespace brimvale
