#include "progress.h"

namespace brimvale::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

void ProgressLine::update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten)
{
    if (!m_enabled)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (m_drawn && now - m_lastDraw < kRedrawEvery && number != count)
        return;
    m_lastDraw = now;
    m_drawn = true;
    std::fprintf(m_stream, "\r\033[Kentry %ld/%ld, %.1f MiB written", static_cast<long>(number),
                 static_cast<long>(count), static_cast<double>(bytesWritten) / (1024.0 * 1024.0));
    std::fflush(m_stream);
}

void ProgressLine::clear()
{
    if (m_enabled && m_drawn) {
        std::fputs("\r\033[K", m_stream);
        std::fflush(m_stream);
        m_drawn = false;
    }
}

}  // namespace brimvale::cli
