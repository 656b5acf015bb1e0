#include "progress.h"

namespace brimvale::cli {

namespace {

constexpr auto kRedrawEvery = std::chrono::milliseconds(200);

}  // namespace

void ProgressLine::update(std::int32_t number, std::int32_t count, std::uint64_t bytesWritten)
{
    if (!m_enabled || (!due() && number != count))
        return;
    char text[96];
    std::snprintf(text, sizeof text, "entry %ld/%ld, %.1f MiB written", static_cast<long>(number),
                  static_cast<long>(count), static_cast<double>(bytesWritten) / (1024.0 * 1024.0));
    show(text, true);
}

bool ProgressLine::due() const
{
    return m_enabled && (!m_drawn || std::chrono::steady_clock::now() - m_lastDraw >= kRedrawEvery);
}

void ProgressLine::show(const std::string &text, bool now)
{
    if (!m_enabled || (!now && !due()))
        return;
    m_lastDraw = std::chrono::steady_clock::now();
    m_drawn = true;
    std::fprintf(m_stream, "\r\033[K%s", text.c_str());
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
