// The status panels of both windows, worked out from the widths they are made with.
#include <gtest/gtest.h>

#include <array>

#include "window_layout.h"

namespace brimvale {
namespace {

TEST(WindowLayoutTest, TheLastStatusPanelTakesTheRestOfTheBar)
{
    struct Case {
        int barWidth;
        std::array<int, 6> spans;  // left and width of each panel
    };
    const Case cases[] = {
        {kStatusBarPlace.width, {0, 150, 150, 400, 550, 97}},
        {551, {0, 150, 150, 400, 550, 1}},
        {550, {0, 150, 150, 400, 550, 0}},
        // Narrower than the first two: they keep their widths, and the last has none.
        {300, {0, 150, 150, 400, 550, 0}},
        {0, {0, 150, 150, 400, 550, 0}},
    };
    for (const Case &c : cases) {
        const auto spans = StatusPanelSpans(c.barWidth);
        std::array<int, 6> found{};
        for (std::size_t i = 0; i < spans.size(); ++i) {
            found[2 * i] = spans[i].left;
            found[2 * i + 1] = spans[i].width;
        }
        EXPECT_EQ(found, c.spans) << c.barWidth;
    }
}

TEST(WindowLayoutTest, StatusPanelEdgesEndWhereTheSpansDo)
{
    // The status bar control takes right edges, -1 for the end of the bar.
    EXPECT_EQ(StatusPanelEdges(), (std::array<int, kStatusPanelCount>{150, 550, -1}));
    const auto spans = StatusPanelSpans(kStatusBarPlace.width);
    const auto edges = StatusPanelEdges();
    for (std::size_t i = 0; i + 1 < spans.size(); ++i)
        EXPECT_EQ(spans[i].left + spans[i].width, edges[i]) << i;
    EXPECT_EQ(spans.back().left + spans.back().width, kMainClientWidth);
}

}  // namespace
}  // namespace brimvale
