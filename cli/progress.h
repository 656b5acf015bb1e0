// The progress line of a long run, on a terminal.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brimvale::cli {

// "0:07", "12:34", "1:02:03": a duration as a clock shows it.
std::string ClockText(double seconds);

// The bar's text: the share `done` of `total` drawn in 20 cells and as a percentage, `detail`, the
// rate and, once a second has passed and something is done, the time left at the rate so far.
std::string ProgressText(std::uint64_t done, std::uint64_t total, double seconds, const std::string &detail,
                         const std::string &rate);

// "45.6 MiB/s", from bytes and seconds.
std::string RateText(std::uint64_t bytes, double seconds);

class ProgressLine {
public:
    // Draws on `stream` only when `enabled`; redraws at most five times a second. Without escape
    // sequences when the environment asks for plain output (TERM=dumb, NO_COLOR): the line is
    // then overwritten with spaces instead of cleared.
    ProgressLine(std::FILE *stream, bool enabled);

    // An extraction's or pack's bar: entry `number` of `count`, the bytes written.
    void update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten);
    // A bar of `done` out of `total` bytes with `detail` beside it.
    void bytes(std::uint64_t done, std::uint64_t total, const std::string &detail);
    // Any line; drawn only when the last one is old enough, or at once when `now`.
    void show(const std::string &text, bool now = false);
    // True when a line would be drawn: a caller may skip making its text otherwise.
    bool due() const;
    // Removes the line, so that whatever follows starts on a clean one.
    void clear();
    // Seconds since the line was made: the run's elapsed time.
    double elapsed() const;
    bool enabled() const { return m_enabled; }

private:
    std::FILE *m_stream;
    bool m_enabled;
    bool m_plain;
    bool m_drawn = false;
    std::size_t m_lastLength = 0;
    std::chrono::steady_clock::time_point m_started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point m_lastDraw{};
};

// " (4.1 s)", " (1:02:03)": the run's time for the end of its summary, told only where the
// progress line was drawn, so that what scripts read stays the same from run to run.
std::string ElapsedText(const ProgressLine &progress);

}  // namespace brimvale::cli
