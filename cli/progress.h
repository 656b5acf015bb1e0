// The progress line of a long run, on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace brimvale::cli {

class ProgressLine {
public:
    // Draws on `stream` only when `enabled`; redraws at most five times a second.
    ProgressLine(std::FILE *stream, bool enabled) : m_stream(stream), m_enabled(enabled) {}

    // An extraction's line: entry `number` of `count`, and the MiB written.
    void update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten);
    // Any line; drawn only when the last one is old enough, or at once when `now`.
    void show(const std::string &text, bool now = false);
    // True when a line would be drawn: a caller may skip making its text otherwise.
    bool due() const;
    // Removes the line, so that whatever follows starts on a clean one.
    void clear();

private:
    std::FILE *m_stream;
    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace brimvale::cli
