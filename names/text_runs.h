// Names mentioned inside files: the runs of printable characters in a file's bytes, 8-bit and
// UTF-16LE, and the parts of each run that could be a file name or a path.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace brimvale {

enum class TextEncoding { Bytes, Utf16Le };

// The longest candidate taken from a run: no system takes a longer path.
inline constexpr std::size_t kLongestTextCandidate = 1024;

// Where the candidates of a scan go.
class TextCandidates {
public:
    virtual ~TextCandidates() = default;
    // `text` is NUL-ended and valid during the call; `at` is where the run that holds it begins,
    // relative to the piece scanned.
    virtual void candidate(const char *text, std::size_t length, std::size_t at, TextEncoding encoding) = 0;
};

// Finds candidates in the bytes of one file, given a piece at a time.
//
// A run is a stretch of printable ASCII characters (in UTF-16LE, of such characters each followed
// by a zero byte) without any of " ' * < > ? | = , ; ( ) [ ] { }, which end runs: quotes and
// brackets hold names, they are not part of them. Each run gives candidates that start at the
// run's start or after a separator (/ \ :) or a blank in it, and end at the next blank or at the
// run's end; candidates shorter than the minimum or longer than kLongestTextCandidate are left
// out. So `<file name="textures/a.dds"/>` gives "textures/a.dds" and "a.dds", and "load
// sounds/b.ogg now" gives "sounds/b.ogg" among others.
class TextRunScanner {
public:
    explicit TextRunScanner(std::size_t minLength);

    // Starts a new file.
    void reset();

    // Scans `data[0, size)`, the next piece of the file, the bytes kept from the last call first;
    // `last` when the file ends with it. Returns how many bytes at the start of `data` are done
    // with: the rest (a run that the piece cuts) must come again at the start of the next piece.
    // A run that the piece cuts after more than kLongestRunKept bytes is taken as ending there.
    std::size_t scan(const unsigned char *data, std::size_t size, bool last, TextCandidates &out);

    static constexpr std::size_t kLongestRunKept = 64 * 1024;

private:
    void candidatesOfRun(const char *run, std::size_t length, std::size_t at, std::size_t step,
                         TextEncoding encoding, TextCandidates &out);

    std::size_t m_minLength;
    std::size_t m_resumeBytes = 0;  // where each kind of run is looked for in the next piece
    std::size_t m_resumeWide = 0;
    std::string m_wide;             // a UTF-16LE run made narrow
    std::vector<char> m_scratch;    // the candidate being tried, NUL-ended
};

}  // namespace brimvale
