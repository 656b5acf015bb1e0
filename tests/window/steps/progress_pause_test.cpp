// When a window shows a run's progress: at once outside a run or with no interval, else at most
// once an interval (or nine times the last drawing) has passed, and at once for a run's first
// entry.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "progress_pause.h"

namespace brimvale {
namespace {

using std::chrono::milliseconds;
using Clock = ProgressPause::Clock;

TEST(ProgressPauseTest, AChangeIsShownAtOnceUnlessARunHoldsItBack)
{
    struct Case {
        const char *label;
        unsigned interval;
        bool runGoesOn;
        bool shownAtOnce;
    };
    const Case cases[] = {
        {"no run", ProgressPause::kDefaultInterval, false, true},
        {"run, no interval", 0, true, true},
        {"run, the default interval", ProgressPause::kDefaultInterval, true, false},
        {"run, one millisecond", 1, true, false},
    };
    for (const Case &c : cases) {
        ProgressPause pause;
        pause.setInterval(c.interval);
        pause.setRunGoesOn(c.runGoesOn);
        EXPECT_FALSE(pause.pending()) << c.label;
        EXPECT_EQ(pause.changed(), c.shownAtOnce) << c.label;
        EXPECT_TRUE(pause.pending()) << c.label;
        pause.shown(Clock::now());
        EXPECT_FALSE(pause.pending()) << c.label;
    }
}

TEST(ProgressPauseTest, DuringARunProgressIsDueOnceThePauseIsOver)
{
    struct Case {
        const char *label;
        unsigned interval;
        milliseconds drawTime;  // of the last showing
        milliseconds since;     // since the last showing
        bool changed;           // anything set since
        bool due;
    };
    const Case cases[] = {
        {"nothing new", 40, milliseconds(0), milliseconds(1000), false, false},
        {"within the interval", 40, milliseconds(0), milliseconds(39), true, false},
        {"at the interval", 40, milliseconds(0), milliseconds(40), true, true},
        {"past the interval", 40, milliseconds(0), milliseconds(500), true, true},
        {"quick drawing: the interval", 40, milliseconds(4), milliseconds(40), true, true},
        {"slow drawing: nine times it", 40, milliseconds(10), milliseconds(89), true, false},
        {"slow drawing, over", 40, milliseconds(10), milliseconds(90), true, true},
        {"no interval", 0, milliseconds(0), milliseconds(0), true, true},
    };
    const Clock::time_point shownAt = Clock::now();
    for (const Case &c : cases) {
        ProgressPause pause;
        pause.setInterval(c.interval);
        pause.setRunGoesOn(true);
        pause.changed();
        pause.shown(shownAt, c.drawTime);
        if (c.changed)
            pause.changed();
        EXPECT_EQ(pause.due(shownAt + c.since), c.due) << c.label;
    }
}

TEST(ProgressPauseTest, ARunsFirstProgressIsDueAtOnce)
{
    ProgressPause pause;
    const Clock::time_point start = Clock::now();
    // Never shown yet.
    pause.setRunGoesOn(true);
    EXPECT_FALSE(pause.changed());
    EXPECT_TRUE(pause.due(start));
    pause.shown(start);
    pause.changed();
    EXPECT_FALSE(pause.due(start + milliseconds(1)));
    // The run ends and shows all; the next run's first entry comes soon after, and shows at once.
    pause.setRunGoesOn(false);
    EXPECT_TRUE(pause.changed());
    pause.shown(start + milliseconds(2));
    pause.setRunGoesOn(true);
    EXPECT_FALSE(pause.changed());
    EXPECT_TRUE(pause.due(start + milliseconds(3)));
}

}  // namespace
}  // namespace brimvale
