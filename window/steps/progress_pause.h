// How a window holds back a run's progress. A run sets the caption, panel 1 and a row for every
// entry, thousands of times a second. Shown one by one, each change would redraw the caption,
// the status bar and the list, and the run would spend most of its time drawing what no one can
// see; so while a run goes on the window catches up with the steps at most every so often, and
// always before anything modal. Written without a toolkit: the window says what happened and
// when, and this says whether to draw.
#pragma once

#include <chrono>
#include <optional>

namespace brimvale {

class ProgressPause {
public:
    using Clock = std::chrono::steady_clock;

    // In milliseconds.
    static constexpr unsigned kDefaultInterval = 40;

    // During a run, how often at most its progress reaches the screen; 0 shows every change at
    // once.
    void setInterval(unsigned milliseconds) { m_interval = std::chrono::milliseconds(milliseconds); }

    // A run starts (true) or ends (false). The first progress of a run is due at once.
    void setRunGoesOn(bool goesOn);
    bool runGoesOn() const { return m_runGoesOn; }

    // The steps changed what the window shows. True when the window is to show it now: no run
    // goes on, or it holds nothing back.
    bool changed();

    // Whether the window has anything to show that it has not shown.
    bool pending() const { return m_pending; }

    // Whether the window is to show the progress at `now`, a turn of the message loop during a
    // run: something is pending and the pause since it was last shown is over (or it has not
    // been shown since the run started).
    bool due(Clock::time_point now) const;

    // The window brought the screen up to date at `now`, and drawing took `drawTime`. The next
    // showing waits the interval, or nine times as long as the drawing when that is longer, so
    // that drawing takes at most a tenth of the run where it is slow (a virtual display, a remote
    // desktop).
    void shown(Clock::time_point now, Clock::duration drawTime = Clock::duration::zero());

private:
    bool holding() const { return m_runGoesOn && m_interval.count() > 0; }

    std::chrono::milliseconds m_interval{kDefaultInterval};
    bool m_runGoesOn = false;
    bool m_pending = false;
    std::optional<Clock::time_point> m_shownAt;
    Clock::duration m_pause{};
};

}  // namespace brimvale
