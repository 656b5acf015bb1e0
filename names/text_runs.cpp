#include "text_runs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace brimvale {

namespace {

enum Class : unsigned char {
    kBreak,  // ends a run
    kName,   // part of a name
    kAfter,  // part of a run, and a candidate starts after it: a separator or a blank
};

constexpr std::array<unsigned char, 256> MakeClasses()
{
    std::array<unsigned char, 256> classes{};
    for (unsigned c = 0x21; c < 0x7F; ++c)
        classes[c] = kName;
    for (const char c : "\"'*<>?|=,;()[]{}") {
        if (c != '\0')
            classes[static_cast<unsigned char>(c)] = kBreak;
    }
    for (const char c : "/\\: ") {
        if (c != '\0')
            classes[static_cast<unsigned char>(c)] = kAfter;
    }
    return classes;
}

constexpr std::array<unsigned char, 256> kClasses = MakeClasses();

// One bit per byte of a block of up to 64: set for the bytes that runs are made of. No branch
// depends on the bytes: in data that is not text, runs start and end at random, and a branch per
// byte would be mispredicted half the time.
std::uint64_t RunMask(const unsigned char *data, std::size_t count)
{
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < count; ++k)
        mask |= static_cast<std::uint64_t>(kClasses[data[k]] != kBreak) << k;
    return mask;
}

}  // namespace

TextRunScanner::TextRunScanner(std::size_t minLength)
    : m_minLength(std::max<std::size_t>(minLength, 1)), m_scratch(kLongestTextCandidate + 1)
{
}

void TextRunScanner::reset()
{
    m_resumeBytes = 0;
    m_resumeWide = 0;
}

void TextRunScanner::candidatesOfRun(const char *run, std::size_t length, std::size_t at, std::size_t step,
                                     TextEncoding encoding, TextCandidates &out)
{
    const auto emit = [&](std::size_t from, std::size_t to) {
        const std::size_t n = to - from;
        if (n < m_minLength || n > kLongestTextCandidate)
            return;
        std::memcpy(m_scratch.data(), run + from, n);
        m_scratch[n] = '\0';
        out.candidate(m_scratch.data(), n, at + from * step, encoding);
    };
    // The next blank is looked for again only once a start has passed it, so that a run with many
    // separators costs its length, not its length squared.
    std::size_t toBlank = 0;
    bool blankAhead = false;
    for (std::size_t start = 0; start < length;) {
        // From this start: to the next blank, and to the run's end.
        if (!blankAhead || toBlank < start) {
            const void *blank = std::memchr(run + start, ' ', length - start);
            toBlank = blank != nullptr ? static_cast<std::size_t>(static_cast<const char *>(blank) - run) : length;
            blankAhead = true;
        }
        emit(start, toBlank);
        if (toBlank != length)
            emit(start, length);
        // The next start: after the next separator or blank.
        std::size_t next = start;
        while (next < length && kClasses[static_cast<unsigned char>(run[next])] != kAfter)
            ++next;
        start = next + 1;
    }
}

std::size_t TextRunScanner::scan(const unsigned char *data, std::size_t size, bool last, TextCandidates &out)
{
    // Runs of bytes. Whole blocks of 64 first: a run long enough to count starts where `need`
    // bits in a row are set, and most blocks hold none.
    std::size_t keepBytes = size;  // where a run that goes on in the next piece starts
    std::size_t i = m_resumeBytes;
    bool keeping = false;
    const std::size_t need = std::min<std::size_t>(m_minLength, 64);
    // 1 when the byte before the block is part of a run; where the scan resumes, a run starts.
    std::uint64_t before = 0;
    std::uint64_t low = i + 64 <= size ? RunMask(data + i, 64) : 0;
    while (i + 64 <= size) {
        const std::size_t rest = size - i - 64;
        const std::uint64_t high = RunMask(data + i + 64, std::min<std::size_t>(rest, 64));
        std::uint64_t long_ = low;
        for (std::size_t j = 1; j < need; ++j)
            long_ &= (low >> j) | (high << (64 - j));
        std::uint64_t starts = long_ & low & ~((low << 1) | before);
        while (starts != 0) {
            const std::size_t start = i + static_cast<std::size_t>(__builtin_ctzll(starts));
            starts &= starts - 1;
            std::size_t end = start;
            while (end < size && kClasses[data[end]] != kBreak)
                ++end;
            if (end == size && !last && end - start <= kLongestRunKept) {
                keepBytes = start;
                keeping = true;
                break;
            }
            if (end - start >= m_minLength)
                candidatesOfRun(reinterpret_cast<const char *>(data + start), end - start, start, 1,
                                TextEncoding::Bytes, out);
        }
        if (keeping)
            break;
        before = low >> 63;
        low = high;
        i += 64;
    }
    // The bytes left, one at a time, after the end of a run that the last block started. A run
    // too short to count so far may go on in the next piece: it is kept then.
    if (!keeping && before != 0) {
        std::size_t start = i;
        while (start > m_resumeBytes && kClasses[data[start - 1]] != kBreak)
            --start;
        while (i < size && kClasses[data[i]] != kBreak)
            ++i;
        if (i == size && !last && i - start <= kLongestRunKept) {
            keepBytes = start;
            keeping = true;
        }
    }
    for (; !keeping && i < size;) {
        while (i < size && kClasses[data[i]] == kBreak)
            ++i;
        const std::size_t start = i;
        while (i < size && kClasses[data[i]] != kBreak)
            ++i;
        if (i == size && !last && i - start <= kLongestRunKept) {
            keepBytes = start;
            break;
        }
        if (i - start >= m_minLength)
            candidatesOfRun(reinterpret_cast<const char *>(data + start), i - start, start, 1, TextEncoding::Bytes, out);
    }

    // Runs of UTF-16LE characters, at either alignment: each a printable byte and a zero.
    std::size_t keepWide = size;
    i = m_resumeWide;
    while (i + 1 < size) {
        // The next zero byte that could end a character.
        const void *zero = std::memchr(data + i + 1, 0, size - i - 1);
        if (zero == nullptr) {
            i = size - 1;
            break;
        }
        i = static_cast<std::size_t>(static_cast<const unsigned char *>(zero) - data) - 1;
        if (kClasses[data[i]] == kBreak) {
            i += 2;  // the zero itself starts no character that counts
            continue;
        }
        const std::size_t start = i;
        while (i + 1 < size && data[i + 1] == 0 && kClasses[data[i]] != kBreak)
            i += 2;
        if (i + 1 >= size && !last && i - start <= 2 * kLongestRunKept) {
            keepWide = start;
            i = size;
            break;
        }
        const std::size_t units = (i - start) / 2;
        if (units >= m_minLength) {
            m_wide.resize(units);
            for (std::size_t k = 0; k < units; ++k)
                m_wide[k] = static_cast<char>(data[start + 2 * k]);
            candidatesOfRun(m_wide.data(), units, start, 2, TextEncoding::Utf16Le, out);
        }
        ++i;
    }
    // A last byte that a zero could still follow in the next piece.
    if (!last && i < size)
        keepWide = std::min(keepWide, i);

    if (last) {
        m_resumeBytes = m_resumeWide = 0;
        return size;
    }
    const std::size_t keep = std::min(keepBytes, keepWide);
    m_resumeBytes = keepBytes - keep;
    m_resumeWide = keepWide - keep;
    return keep;
}

}  // namespace brimvale
