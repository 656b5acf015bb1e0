/*
 * Decides when progress is drawn: changed() marks it as pending, due() tests the pause, and
 * shown() clears the mark and sets the next pause.
 */
#include "progress_pause.h"

#include <algorithm>

namespace brimvale {

void ProgressPause::setRunGoesOn(bool goesOn)
{
    m_runGoesOn = goesOn;
    if (goesOn)
        m_shownAt.reset();
}

bool ProgressPause::changed()
{
    m_pending = true;
    return !holding();
}

bool ProgressPause::due(Clock::time_point now) const
{
    return m_pending && (!m_shownAt || now - *m_shownAt >= m_pause);
}

void ProgressPause::shown(Clock::time_point now, Clock::duration drawTime)
{
    m_pending = false;
    // With the default interval, a 10 ms draw gives a 90 ms pause.
    m_pause = std::max<Clock::duration>(m_interval, drawTime * 9);
    m_shownAt = now;
}

}  // namespace brimvale
