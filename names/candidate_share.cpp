#include "candidate_share.h"

#include <algorithm>

namespace brimvale {

namespace {

// Where share `k` (from 0) of `parts` starts: floor(total * k / parts), without a product that
// would overflow 64 bits (and with no 128-bit type, which 32-bit targets lack). With total = q
// * parts + r, it is q * k + floor(r * k / parts), and r * k < parts^2 fits.
std::uint64_t ShareStart(std::uint64_t total, std::uint64_t k, std::uint64_t parts)
{
    const std::uint64_t q = total / parts, r = total % parts;
    return q * k + r * k / parts;
}

}  // namespace

CandidateRange ShareOf(std::uint64_t total, std::uint32_t part, std::uint32_t parts)
{
    return {ShareStart(total, part - 1u, parts), ShareStart(total, part, parts)};
}

std::optional<CandidateRange> Skipped(CandidateRange range, std::uint64_t skip)
{
    if (skip > range.count())
        return std::nullopt;
    return CandidateRange{range.first + skip, range.end};
}

ChunkDealer::ChunkDealer(CandidateRange range, std::uint64_t chunk, std::size_t takers)
    : m_range(range), m_chunk(std::max<std::uint64_t>(chunk, 1)), m_next(range.first),
      m_held(takers, CandidateRange{kNone, kNone})
{
}

std::optional<CandidateRange> ChunkDealer::take(std::size_t taker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped || m_next >= m_range.end)
        return std::nullopt;
    const CandidateRange chunk{m_next, m_next + std::min(m_chunk, m_range.end - m_next)};
    m_next = chunk.end;
    m_held[taker] = chunk;
    return chunk;
}

void ChunkDealer::finish(std::size_t taker)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_held[taker].first == kNone)
        return;
    m_tried += m_held[taker].count();
    m_held[taker] = CandidateRange{kNone, kNone};
}

void ChunkDealer::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopped = true;
}

std::uint64_t ChunkDealer::doneBelow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Chunks go out lowest first, so everything below the lowest one still held, or below the
    // next one to go out, is done.
    std::uint64_t below = m_next;
    for (const CandidateRange &held : m_held)
        below = std::min(below, held.first);
    return below;
}

std::uint64_t ChunkDealer::tried() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tried;
}

}  // namespace brimvale
