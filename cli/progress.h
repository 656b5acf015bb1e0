// The progress line of a long extraction, on a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace brimvale::cli {

class ProgressLine {
public:
    // Draws on `stream` only when `enabled`; redraws at most five times a second.
    ProgressLine(std::FILE *stream, bool enabled) : m_stream(stream), m_enabled(enabled) {}

    void update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten);
    // Removes the line, so that whatever follows starts on a clean one.
    void clear();

private:
    std::FILE *m_stream;
    bool m_enabled;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

}  // namespace brimvale::cli
