// A template's candidates laid out for hashing at speed: the text before the first placeholder,
// then levels, each a set of values with the fixed text that follows them. The candidates and
// their order are the template's; only the layout differs:
// - a placeholder with one value is fixed text;
// - a number range whose values all have the same length and that runs over whole decades
//   (`{0000..9999}`, `{100..299}`) is one level per digit that runs through all ten, after a
//   level for the rest, so that the last digit changes alone, one byte;
// - every byte may pass through a map (the forms --variants tries).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fnv1a.h"
#include "name_list.h"
#include "name_template.h"

namespace brimvale {

// A byte for each byte value: how a candidate's bytes change in one form of it.
using ByteMap = std::array<unsigned char, 256>;

// The words of a list, each passed through a map, each NUL ended.
struct MappedWords {
    std::string text;
    std::vector<std::size_t> starts;
};

struct TemplateLevel {
    enum class Kind { Bytes, Words, Numbers };
    Kind kind = Kind::Bytes;
    std::uint64_t size = 0;
    std::string after;  // the fixed text after each value

    std::vector<unsigned char> bytes;               // Bytes: value i is bytes[i]
    const NameList *list = nullptr;                 // Words, as listed
    std::shared_ptr<const MappedWords> mapped;      // Words, when the map changed some
    std::uint64_t first = 0;                        // Numbers: first, first -/+ 1, ...
    bool down = false;
    std::size_t width = 0;                          // Numbers: zero-padded to this many digits

    // Word i, NUL ended.
    const char *word(std::size_t i) const
    {
        return mapped ? mapped->text.data() + mapped->starts[i] : list->c_str(i);
    }
    // The digits of number i, written to `out` (room for 24); their count.
    std::size_t digits(std::uint64_t i, char *out) const;
    // Value i's bytes, which may lie in `number`.
    std::string_view value(std::uint64_t i, char (&number)[24]) const
    {
        switch (kind) {
        case Kind::Bytes: return {reinterpret_cast<const char *>(bytes.data()) + i, 1};
        case Kind::Words: return word(static_cast<std::size_t>(i));
        case Kind::Numbers: break;
        }
        return {number, digits(i, number)};
    }
    // The state after value i and the fixed text, from the state before them.
    std::uint32_t extend(std::uint32_t state, std::uint64_t i) const
    {
        if (kind != Kind::Bytes)
            return extendLonger(state, i);
        state = fnv1a::Step(state, bytes[static_cast<std::size_t>(i)]);
        return after.empty() ? state : fnv1a::Extend(state, after);
    }
    std::uint32_t extendLonger(std::uint32_t state, std::uint64_t i) const;
    bool operator==(const TemplateLevel &other) const;
};

class TemplateLevels {
public:
    // The levels of `pattern` with every byte passed through `map`. `shared` holds the word
    // lists mapped for other maps so far: a list mapped alike is kept once.
    TemplateLevels(const NameTemplate &pattern, const ByteMap &map,
                   std::vector<std::shared_ptr<const MappedWords>> &shared);

    const std::string &head() const { return m_head; }
    // The levels, the last one changing fastest; none when the template makes one candidate
    // (or none). The last level's fixed text is the candidates' common end.
    const std::vector<TemplateLevel> &levels() const { return m_levels; }
    // True when a candidate may hold a NUL byte, which the hash library would stop at.
    bool mayHoldNul() const { return m_mayHoldNul; }
    bool operator==(const TemplateLevels &other) const { return m_head == other.m_head && m_levels == other.m_levels; }

    // The identity, and the six forms --variants tries, in the order it tries them.
    static ByteMap Identity();
    static ByteMap VariantMap(int form);
    static constexpr int kVariantForms = 6;

private:
    void addCharacters(const NameTemplate::Slot &slot, const ByteMap &map);
    void addWords(const NameTemplate::Slot &slot, const ByteMap &map,
                  std::vector<std::shared_ptr<const MappedWords>> &shared);
    void addNumbers(const NameTemplate::Slot &slot);
    std::string *fixedTextEnd() { return m_levels.empty() ? &m_head : &m_levels.back().after; }

    std::string m_head;
    std::vector<TemplateLevel> m_levels;
    bool m_mayHoldNul = false;
};

}  // namespace brimvale
