// Templates that make candidate names: literal text with placeholders, each standing for a set of
// texts, every combination one candidate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "name_list.h"

namespace brimvale {

// A template that cannot be read; the text says why.
class TemplateError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class NameTemplate {
public:
    // Reads `text`: `{words}` stands for each line of words[0], `{words2}` for each of words[1]
    // and so on; `{A..B}` for each number from A to B (either way), zero-padded to the wider bound
    // when a bound is written with a leading zero (`{000..999}`); `{x..y}` for each byte from x
    // to y; `{{` and `}}` for a brace. Several placeholders multiply, the last one changing
    // fastest. The lists must outlive the template. Throws TemplateError, whose text names what is
    // wrong and where: "{x} at character 5 of the template", counting bytes from 1.
    static NameTemplate Parse(std::string_view text, const std::vector<const NameList *> &words);

    // How many candidates it makes; nothing when that is more than a 64-bit count holds.
    std::optional<std::uint64_t> count() const { return m_count; }
    // The length of the longest candidate.
    std::size_t longest() const { return m_longest; }

private:
    friend class TemplateCursor;
    friend class TemplateLevels;
    enum class Kind { Words, Numbers, Characters };
    struct Slot {
        Kind kind;
        std::string literalAfter;  // the text between this placeholder and the next one
        const NameList *words = nullptr;
        std::uint64_t first = 0;   // numbers and characters: the first value
        bool down = false;         // counting down
        std::size_t width = 0;     // numbers: zero-padded to this many digits
        std::uint64_t size = 0;    // how many values
    };
    std::string m_head;  // the text before the first placeholder
    std::vector<Slot> m_slots;
    std::optional<std::uint64_t> m_count;
    std::size_t m_longest = 0;
};

// Walks the candidates of a template in order, each made in place in a buffer of its own, NUL
// ended, ready for the hash library: moving to the next one rewrites only what changes, from the
// placeholder that changes on.
class TemplateCursor {
public:
    explicit TemplateCursor(const NameTemplate &pattern);

    // Moves to candidate `index` (from 0), which must be below the count.
    void seek(std::uint64_t index);
    // Moves to the next candidate; false, and the cursor stays, when this one was the last.
    bool next();

    const char *c_str() const { return m_buffer.data(); }
    std::string_view text() const { return {m_buffer.data(), m_length}; }

private:
    void writeFrom(std::size_t slot);
    std::size_t writeValue(const NameTemplate::Slot &slot, std::uint64_t index, char *out) const;

    const NameTemplate &m_pattern;
    std::vector<char> m_buffer;
    std::vector<std::uint64_t> m_index;   // the value of each placeholder
    std::vector<std::size_t> m_start;     // where each placeholder's text starts in the buffer
    std::size_t m_length = 0;
};

}  // namespace brimvale
