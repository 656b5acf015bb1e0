/*
 * Draws a progress line that is overwritten in place, and words the times and rates shown in it
 * and in closing summaries. update and bytes take the counts, have ProgressText lay out the bar,
 * and pass the result to show, which writes it. The time of the last draw limits how often that
 * happens, and the length of the last text lets clear erase it. Callers clear the line before they
 * print anything else to the terminal.
 */
#include "progress.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace brimvale::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);
constexpr int kBarCells = 20;

bool PlainOutputAsked()
{
    // Either setting turns off escape sequences; a NO_COLOR that is set but empty does not count.
    const char *term = std::getenv("TERM");
    const char *noColor = std::getenv("NO_COLOR");
    return (term != nullptr && std::strcmp(term, "dumb") == 0) || (noColor != nullptr && *noColor != '\0');
}

}  // namespace

std::string ClockText(double seconds)
{
    // Rounded to the nearest second before it is split, so 59.6 gives 1:00 and never 0:60; 3725
    // gives 1:02:05. Negative times count as 0.
    const auto whole = static_cast<unsigned long long>(seconds < 0 ? 0 : seconds + 0.5);
    char text[48];
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", whole / 60, whole % 60);
    return text;
}

std::string RateText(std::uint64_t bytes, double seconds)
{
    char text[48];
    std::snprintf(text, sizeof text, "%.1f MiB/s",
                  seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0.0);
    return text;
}

std::string ProgressText(std::uint64_t done, std::uint64_t total, double seconds, const std::string &detail,
                         const std::string &rate)
{
    // An empty run is done, not a division by nothing.
    const double share = total == 0 ? 1.0 : static_cast<double>(std::min(done, total)) / static_cast<double>(total);
    // Cut down, not rounded: 39 of 40 is 19.5 cells, drawn as 19, with 97%.
    const int cells = static_cast<int>(share * kBarCells);
    // Appended a piece at a time: GCC 12 warns falsely about the copies of one long sum.
    std::string text(1, '[');
    text.append(static_cast<std::size_t>(cells), '#');
    text.append(static_cast<std::size_t>(kBarCells - cells), '-');
    text.append("] ");
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(share * 100.0));
    text += percent;
    if (!detail.empty())
        text += "  " + detail;
    if (!rate.empty())
        text += "  " + rate;
    // Too early to tell: the first second's rate says little about the rest.
    if (seconds >= 1.0 && share > 0.0 && share < 1.0)
        text += "  " + ClockText(seconds * (1.0 - share) / share) + " left";
    return text;
}

std::string ElapsedText(const ProgressLine &progress)
{
    // The text starts with a space because callers append it to a summary: 12.34 seconds gives "
    // (12.3 s)", 75 seconds " (1:15)".
    if (!progress.enabled())
        return std::string();
    const double seconds = progress.elapsed();
    if (seconds >= 60)
        return " (" + ClockText(seconds) + ")";
    char text[32];
    std::snprintf(text, sizeof text, " (%.1f s)", seconds);
    return text;
}

ProgressLine::ProgressLine(std::FILE *stream, bool enabled)
    : m_stream(stream), m_enabled(enabled), m_plain(PlainOutputAsked())
{
}

double ProgressLine::elapsed() const
{
    // The steady clock does not jump when the system time is changed.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
}

void ProgressLine::update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten)
{
    // The last entry is drawn even if the line was just redrawn, so the display ends at its full
    // count.
    if (!m_enabled || (!due() && number != count))
        return;
    char detail[64];
    std::snprintf(detail, sizeof detail, "entry %ld/%ld, %.1f MiB", static_cast<long>(number),
                  static_cast<long>(count), static_cast<double>(bytesWritten) / (1024.0 * 1024.0));
    const double seconds = elapsed();
    // A negative count becomes 0, as its conversion to unsigned would make it huge. The final true
    // keeps show from applying the redraw limit again and dropping the last entry.
    show(ProgressText(static_cast<std::uint64_t>(number < 0 ? 0 : number),
                      static_cast<std::uint64_t>(count < 0 ? 0 : count), seconds, detail,
                      RateText(bytesWritten, seconds)),
         true);
}

void ProgressLine::bytes(std::uint64_t done, std::uint64_t total, const std::string &detail)
{
    if (!due())
        return;
    const double seconds = elapsed();
    show(ProgressText(done, total, seconds, detail, RateText(done, seconds)), true);
}

bool ProgressLine::due() const
{
    // Nothing on screen means a draw is due at once, which also holds after clear.
    return m_enabled && (!m_drawn || std::chrono::steady_clock::now() - m_lastDraw >= kRedrawEvery);
}

void ProgressLine::show(const std::string &text, bool now)
{
    if (!m_enabled || (!now && !due()))
        return;
    m_lastDraw = std::chrono::steady_clock::now();
    m_drawn = true;
    if (m_plain) {
        // Spaces cover what a longer line before left.
        const std::size_t pad = m_lastLength > text.size() ? m_lastLength - text.size() : 0;
        std::fprintf(m_stream, "\r%s%s", text.c_str(), std::string(pad, ' ').c_str());
        // The spaces count too: 46 characters after 50 get 4 spaces, and the length stays 50, the
        // width clear has to cover.
        m_lastLength = text.size() + pad;
    } else {
        // The carriage return goes back to the first column, and the escape sequence erases from
        // there to the line's end.
        std::fprintf(m_stream, "\r\033[K%s", text.c_str());
        m_lastLength = text.size();
    }
    std::fflush(m_stream);
}

void ProgressLine::clear()
{
    // With nothing drawn there is nothing to erase, so repeated calls write nothing.
    if (m_enabled && m_drawn) {
        if (m_plain)
            std::fprintf(m_stream, "\r%s\r", std::string(m_lastLength, ' ').c_str());
        else
            std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        m_drawn = false;
        m_lastLength = 0;
    }
}

}  // namespace brimvale::cli
