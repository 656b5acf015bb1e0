/*
 * Lays a parsed template out as a head text and a list of levels, and carries hash states over
 * those levels. The constructor takes the placeholders in order: each either lengthens the fixed
 * text written last or adds levels, and its following literal then goes onto whatever fixed text
 * is last by then. That order of steps is what keeps the text in order. Bytes pass through the map
 * as they are laid out, except the digits of number levels, which the map must leave alone.
 */
#include "template_levels.h"

#include <algorithm>
#include <stdexcept>

#include "fnv1a.h"
#include "name_search.h"

namespace brimvale {

namespace {

// Zero has one digit, as in WriteNumber().
std::size_t DigitCount(std::uint64_t value)
{
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

// `value` in decimal, zero-padded to `width` digits, written to `out` (room for 24).
std::size_t WriteNumber(std::uint64_t value, std::size_t width, char *out)
{
    // Digits come out lowest first, are padded with zeros at that end, and are then reversed: 7 at
    // width 3 becomes "700", then "007". A width below the number's own length adds nothing.
    char digits[24];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < width)
        digits[n++] = '0';
    for (std::size_t k = 0; k < n; ++k)
        out[k] = digits[n - 1 - k];
    return n;
}

std::string Mapped(std::string_view text, const ByteMap &map)
{
    std::string result(text);
    for (char &c : result)
        c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return result;
}

bool HasNul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

}  // namespace

// Counting down cannot pass below zero as long as `i` is below the level's size.
std::size_t TemplateLevel::digits(std::uint64_t i, char *out) const
{
    return WriteNumber(down ? first - i : first + i, width, out);
}

// The part of extend() for values that may be longer than a byte. A word is hashed up to its NUL
// in one pass, without measuring it first.
std::uint32_t TemplateLevel::extendLonger(std::uint32_t state, std::uint64_t i) const
{
    if (kind == Kind::Words) {
        for (const char *p = word(static_cast<std::size_t>(i)); *p != '\0'; ++p)
            state = fnv1a::Step(state, static_cast<unsigned char>(*p));
    } else {
        char text[24];
        state = fnv1a::Extend(state, std::string_view(text, digits(i, text)));
    }
    return fnv1a::Extend(state, after);
}

// Lists and mapped words are compared by address, not by content. Equal mapped words have one
// address only when both levels were built with the same `shared`, where addWords() keeps one copy
// of each.
bool TemplateLevel::operator==(const TemplateLevel &other) const
{
    return kind == other.kind && size == other.size && after == other.after && bytes == other.bytes &&
           list == other.list && mapped == other.mapped && first == other.first && down == other.down &&
           width == other.width;
}

ByteMap TemplateLevels::Identity()
{
    ByteMap map{};
    for (std::size_t c = 0; c < map.size(); ++c)
        map[c] = static_cast<unsigned char>(c);
    return map;
}

ByteMap TemplateLevels::VariantMap(int form)
{
    ByteMap map{};
    for (std::size_t c = 0; c < map.size(); ++c)
        map[c] = VariantByte(form, static_cast<unsigned char>(c));
    return map;
}

TemplateLevels::TemplateLevels(const NameTemplate &pattern, const ByteMap &map,
                               std::vector<std::shared_ptr<const MappedWords>> &shared)
    : m_head(Mapped(pattern.m_head, map))
{
    // addNumbers() writes digits without the map, so a map that changed one would give wrong
    // candidates.
    for (unsigned char digit = '0'; digit <= '9'; ++digit) {
        if (map[digit] != digit)
            throw std::logic_error("the levels' map must leave digits alone");
    }
    // Any other byte that maps to NUL sets the flag, even if no candidate contains it: the flag
    // may be set needlessly. NULs already in the template are looked for in the finished text
    // below.
    for (std::size_t c = 1; c < map.size(); ++c)
        m_mayHoldNul = m_mayHoldNul || map[c] == 0;
    for (const NameTemplate::Slot &slot : pattern.m_slots) {
        // A level of one value would only add a step to each hash. `a{5..5}b` becomes the head
        // "a5b".
        if (slot.size == 1) {
            // One value: fixed text.
            char number[24];
            std::string value;
            switch (slot.kind) {
            case NameTemplate::Kind::Characters: value.assign(1, static_cast<char>(slot.first)); break;
            case NameTemplate::Kind::Words: value = (*slot.words)[0]; break;
            case NameTemplate::Kind::Numbers: value.assign(number, WriteNumber(slot.first, slot.width, number)); break;
            }
            *fixedTextEnd() += Mapped(value, map);
        } else if (slot.kind == NameTemplate::Kind::Characters) {
            addCharacters(slot, map);
        } else if (slot.kind == NameTemplate::Kind::Words) {
            addWords(slot, map, shared);
        } else {
            addNumbers(slot);
        }
        *fixedTextEnd() += Mapped(slot.literalAfter, map);
    }
    m_mayHoldNul = m_mayHoldNul || HasNul(m_head);
    for (const TemplateLevel &level : m_levels) {
        m_mayHoldNul = m_mayHoldNul || HasNul(level.after) ||
                       std::find(level.bytes.begin(), level.bytes.end(), 0) != level.bytes.end();
    }
}

// Characters that the map makes equal stay separate values, so the size and the numbering of the
// candidates do not change.
void TemplateLevels::addCharacters(const NameTemplate::Slot &slot, const ByteMap &map)
{
    TemplateLevel level;
    level.kind = TemplateLevel::Kind::Bytes;
    level.size = slot.size;
    for (std::uint64_t i = 0; i < slot.size; ++i)
        level.bytes.push_back(map[static_cast<unsigned char>(slot.down ? slot.first - i : slot.first + i)]);
    m_levels.push_back(std::move(level));
}

void TemplateLevels::addWords(const NameTemplate::Slot &slot, const ByteMap &map,
                              std::vector<std::shared_ptr<const MappedWords>> &shared)
{
    TemplateLevel level;
    level.kind = TemplateLevel::Kind::Words;
    level.size = slot.size;
    level.list = slot.words;
    // Lines hold no NUL: a NUL ends a list.
    auto words = std::make_shared<MappedWords>();
    // Stays false when the map alters no word; the copy is then dropped and word() reads the list
    // itself.
    bool changed = false;
    for (std::size_t i = 0; i < slot.words->count(); ++i) {
        words->starts.push_back(words->text.size());
        for (const char *p = slot.words->c_str(i); *p != '\0'; ++p) {
            const unsigned char to = map[static_cast<unsigned char>(*p)];
            changed = changed || to != static_cast<unsigned char>(*p);
            words->text += static_cast<char>(to);
        }
        words->text += '\0';
    }
    if (changed) {
        // The offsets are compared along with the text; a match from an earlier map is reused, and
        // this copy is released.
        const auto same = std::find_if(shared.begin(), shared.end(), [&](const auto &other) {
            return other->starts == words->starts && other->text == words->text;
        });
        if (same != shared.end()) {
            level.mapped = *same;
        } else {
            shared.push_back(words);
            level.mapped = std::move(words);
        }
    }
    m_levels.push_back(std::move(level));
}

void TemplateLevels::addNumbers(const NameTemplate::Slot &slot)
{
    // Subtracting 1 from the size first keeps a range that ends at the largest 64-bit value from
    // overflowing.
    const std::uint64_t last = slot.down ? slot.first - (slot.size - 1) : slot.first + (slot.size - 1);
    const std::size_t length = std::max(slot.width, DigitCount(std::max(slot.first, last)));
    std::size_t whole = 0;  // low digits that run through all ten values, in order
    std::uint64_t decade = 1;
    // Digits can be split off only if the smallest value is written as long as the largest.
    // `{8..12}` fails this and stays one level.
    if (std::max(slot.width, DigitCount(std::min(slot.first, last))) == length) {
        const std::uint64_t low = slot.down ? last : slot.first, high = slot.down ? slot.first : last;
        // Each round needs the range to start and end on a boundary of the next power of ten.
        // `{100..299}` passes for 10 and 100 and stops at 1000, so `whole` is 2 and `decade` 100.
        while (whole < length && low % (decade * 10) == 0 && (high + 1) % (decade * 10) == 0) {
            ++whole;
            decade *= 10;
        }
    }
    // How many different leading parts remain: 200 / 100 = 2 for `{100..299}`, the digits 1 and 2.
    const std::uint64_t rest = slot.size / decade;
    // No leading part, or a single one, needs no level: `{340..349}` adds "34" to the fixed text
    // and leaves one digit level.
    if (whole == length || rest == 1) {
        char number[24];
        if (whole < length)
            *fixedTextEnd() += std::string(number, WriteNumber(slot.first / decade, length - whole, number));
    } else {
        TemplateLevel level;
        level.kind = TemplateLevel::Kind::Numbers;
        level.size = rest;
        level.first = slot.first / decade;
        level.down = slot.down;
        // The leading part keeps its own zeros: `{0000..0299}` runs over 00, 01, 02. With no
        // digits split off, the lengths may differ and the placeholder's own width holds.
        level.width = whole == 0 ? slot.width : length - whole;
        m_levels.push_back(std::move(level));
    }
    // One level of ten bytes per split digit, the highest first, so the last digit changes
    // fastest. When counting down, each runs from 9 to 0, which keeps the template's order.
    for (std::size_t d = 0; d < whole; ++d) {
        TemplateLevel level;
        level.kind = TemplateLevel::Kind::Bytes;
        level.size = 10;
        for (int k = 0; k < 10; ++k)
            level.bytes.push_back(static_cast<unsigned char>(slot.down ? '9' - k : '0' + k));
        m_levels.push_back(std::move(level));
    }
}

}  // namespace brimvale
