// Which candidates of a search one run tries, and how far it got: a search too long for one
// machine is cut into shares that several machines run, and a run that is stopped tells where
// the next one resumes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace brimvale {

// The candidates [first, end) of a search of `total` candidates (numbered from 0).
struct CandidateRange {
    std::uint64_t first = 0;
    std::uint64_t end = 0;

    std::uint64_t count() const { return end - first; }
    bool operator==(const CandidateRange &) const = default;
};

// Share `part` (from 1) of `parts`: the shares of one total are disjoint, in order, and together
// hold every candidate once; their sizes differ by one at most. `part` must lie in 1..parts.
CandidateRange ShareOf(std::uint64_t total, std::uint32_t part, std::uint32_t parts);

// `range` without its first `skip` candidates; nothing when `skip` is beyond its count (a skip
// of exactly the count leaves nothing to try, as when a run stopped after its last candidate).
std::optional<CandidateRange> Skipped(CandidateRange range, std::uint64_t skip);

// Hands the candidates of a range out in chunks, lowest first, to a fixed number of takers (the
// threads of a run), each holding one chunk at a time, and keeps track of what is done: every
// candidate below doneBelow() has been tried, whatever order the chunks finished in. That is
// the place a later run resumes from. Safe to use from every taker at once.
class ChunkDealer {
public:
    ChunkDealer(CandidateRange range, std::uint64_t chunk, std::size_t takers);

    // The next chunk for taker `taker` (from 0), which must hold none; nothing once the range
    // is handed out or stop() was called.
    std::optional<CandidateRange> take(std::size_t taker);
    // Taker `taker` has tried every candidate of the chunk it holds. A taker that gives up a
    // chunk without calling this leaves it undone: doneBelow() stays below it.
    void finish(std::size_t taker);
    // No chunk is handed out from now on; those held may still be finished.
    void stop();

    // Every candidate from the range's first to this one (excluded) is tried.
    std::uint64_t doneBelow() const;
    // How many candidates the finished chunks held.
    std::uint64_t tried() const;

private:
    static constexpr std::uint64_t kNone = UINT64_MAX;

    const CandidateRange m_range;
    const std::uint64_t m_chunk;
    mutable std::mutex m_mutex;
    std::uint64_t m_next;
    std::uint64_t m_tried = 0;
    bool m_stopped = false;
    std::vector<CandidateRange> m_held;  // per taker; first == kNone when it holds none
};

}  // namespace brimvale
