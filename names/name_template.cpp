/*
 * Turns a pattern such as "bgm_{00..12}.ogg" into a number of candidates and writes them out one
 * after another. Parse cuts the pattern into a head and slots, each slot with its number of values
 * and the literal text after it, then works out the count and the longest candidate. A
 * TemplateCursor keeps one index per slot, like the digits of a counter whose last place turns
 * fastest, and rewrites its single buffer only from the first slot that changed.
 */
#include "name_template.h"

#include <algorithm>
#include <cstring>

namespace brimvale {

namespace {

constexpr std::size_t kMostDigits = 18;  // every bound fits 64 bits, and so does its width

bool AllDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does not check for overflow: callers pass at most 18 digits for a range and 6 for a word list
// number.
std::uint64_t Decimal(std::string_view digits)
{
    std::uint64_t value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    return value;
}

std::size_t DigitCount(std::uint64_t value)
{
    // Starts at 1, so that 0 counts as the one digit it is written with.
    std::size_t digits = 1;
    while (value >= 10) {
        value /= 10;
        ++digits;
    }
    return digits;
}

const char *const kPlaceholders = "use {words}, {words2}, ..., {0..99}, {000..999} or {a..z}; {{ and }} stand for braces";

// "{x} at character 5 of the template", for the placeholder that starts at `at` (from 0).
std::string Where(std::string_view inside, std::size_t at)
{
    return "{" + std::string(inside) + "} at character " + std::to_string(at + 1) + " of the template";
}

// The word list that `{words<number>}` names (from 1), or why there is none among `given`.
std::size_t WordListNumber(std::string_view inside, std::size_t at, std::size_t given)
{
    // Parse has checked that "words" comes first and that only digits, or nothing, follow it.
    const std::string_view number = inside.substr(5);
    const std::size_t firstDigit = number.find_first_not_of('0');
    if (!number.empty() && firstDigit == std::string_view::npos)
        throw TemplateError(Where(inside, at) + " names no word list: the first is {words} (or {words1})");
    const std::string_view significant = number.empty() ? std::string_view("1") : number.substr(firstDigit);
    // Leading zeros are gone by now, so {words002} means list 2. A longer number is refused before
    // it is converted, and the message quotes its digits as text.
    if (significant.size() <= 6 && Decimal(significant) <= given)
        return static_cast<std::size_t>(Decimal(significant));
    const std::string needs = significant == "1" ? "1 word list" : std::string(significant) + " word lists";
    const std::string givenText = given == 0 ? "none is" : given == 1 ? "1 is" : std::to_string(given) + " are";
    throw TemplateError(Where(inside, at) + " needs " + needs + " (--words), and " + givenText + " given");
}

}  // namespace

NameTemplate NameTemplate::Parse(std::string_view text, const std::vector<const NameList *> &words)
{
    NameTemplate result;
    // Plain bytes go to the string this points at: the head at first, then the literalAfter of the
    // newest slot.
    std::string *literal = &result.m_head;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Looked at before a placeholder can open: "{{{a..c}}}" gives "{", a slot from a to c, and
        // "}".
        if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
            *literal += c;
            i += 2;
            continue;
        }
        // A lone } comes here as well and stands for itself.
        if (c != '{') {
            *literal += c;
            ++i;
            continue;
        }
        const std::size_t close = text.find('}', i + 1);
        if (close == std::string_view::npos) {
            throw TemplateError("the { at character " + std::to_string(i + 1) +
                                " of the template has no }; {{ stands for a brace");
        }
        const std::string_view inside = text.substr(i + 1, close - i - 1);
        Slot slot{};
        const std::size_t dots = inside.find("..");
        if (inside.substr(0, 5) == "words" && (inside.size() == 5 || AllDigits(inside.substr(5)))) {
            slot.kind = Kind::Words;
            // Only the pointer is kept, so the word list must outlive the template.
            slot.words = words[WordListNumber(inside, i, words.size()) - 1];
            slot.size = slot.words->count();
        } else if (dots != std::string_view::npos && AllDigits(inside.substr(0, dots)) &&
                   AllDigits(inside.substr(dots + 2))) {
            const std::string_view from = inside.substr(0, dots), to = inside.substr(dots + 2);
            if (from.size() > kMostDigits || to.size() > kMostDigits)
                throw TemplateError(Where(inside, i) + " has a number of more than 18 digits");
            const std::uint64_t a = Decimal(from), b = Decimal(to);
            slot.kind = Kind::Numbers;
            slot.first = a;
            slot.down = b < a;
            // {10..7} runs down and has 10 - 7 + 1 = 4 values.
            slot.size = (slot.down ? a - b : b - a) + 1;
            // A leading zero at either end pads every value to the longer end: {8..010} gives 008,
            // 009, 010. A single "0" pads nothing.
            const bool padded = (from.size() > 1 && from[0] == '0') || (to.size() > 1 && to[0] == '0');
            slot.width = padded ? std::max(from.size(), to.size()) : 0;
        } else if (inside.size() == 4 && dots == 1) {
            const auto a = static_cast<unsigned char>(inside[0]), b = static_cast<unsigned char>(inside[3]);
            slot.kind = Kind::Characters;
            slot.first = a;
            slot.down = b < a;
            slot.size = static_cast<std::uint64_t>(slot.down ? a - b : b - a) + 1;
        } else {
            throw TemplateError(Where(inside, i) + " is no placeholder: " + kPlaceholders);
        }
        result.m_slots.push_back(std::move(slot));
        // push_back may move the slots, so the pointer is taken again after each one.
        literal = &result.m_slots.back().literalAfter;
        i = close + 1;
    }

    // The count, unless it overflows, and the longest candidate.
    std::uint64_t count = 1;
    bool overflow = false;
    std::size_t longest = result.m_head.size();
    for (const Slot &slot : result.m_slots) {
        // One slot without values leaves no candidates, however large the product of the others,
        // so it clears an overflow met earlier.
        if (slot.size == 0) {
            count = 0;
            overflow = false;
        } else if (count != 0 && !overflow) {
            // Dividing finds the overflow before the product can wrap: with two slots of 10^10
            // values, 10^10 is more than UINT64_MAX / 10^10 = 1844674407.
            overflow = count > UINT64_MAX / slot.size;
            count = overflow ? 0 : count * slot.size;
        }
        std::size_t widest = 0;
        switch (slot.kind) {
        case Kind::Words:
            for (std::size_t k = 0; k < slot.words->count(); ++k)
                widest = std::max(widest, (*slot.words)[k].size());
            break;
        case Kind::Numbers:
            // The end with the larger value has the most digits, whichever way the range runs;
            // padding can only widen it.
            widest = std::max(slot.width, DigitCount(std::max(slot.first, slot.down ? slot.first - (slot.size - 1)
                                                                                     : slot.first + (slot.size - 1))));
            break;
        case Kind::Characters: widest = 1; break;
        }
        longest += widest + slot.literalAfter.size();
    }
    bool empty = false;
    for (const Slot &slot : result.m_slots)
        empty = empty || slot.size == 0;
    if (empty)
        result.m_count = 0;
    else if (!overflow)
        result.m_count = count;
    result.m_longest = longest;
    return result;
}

// The buffer has room for the longest candidate and its NUL, which is what lets writeFrom write
// without checking for room.
TemplateCursor::TemplateCursor(const NameTemplate &pattern)
    : m_pattern(pattern), m_buffer(pattern.m_longest + 1, '\0'), m_index(pattern.m_slots.size(), 0),
      m_start(pattern.m_slots.size(), 0)
{
    std::memcpy(m_buffer.data(), pattern.m_head.data(), pattern.m_head.size());
    if (!pattern.m_slots.empty())
        m_start[0] = pattern.m_head.size();
    m_length = pattern.m_head.size();
    bool empty = false;
    for (const NameTemplate::Slot &slot : pattern.m_slots)
        empty = empty || slot.size == 0;
    // A slot without values has no value 0 to write; the buffer then holds the head alone.
    if (!empty)
        writeFrom(0);
}

// Writes value `index` of the slot at `out`, without a NUL, and returns its length; `index` must
// be below the slot's size.
std::size_t TemplateCursor::writeValue(const NameTemplate::Slot &slot, std::uint64_t index, char *out) const
{
    switch (slot.kind) {
    case NameTemplate::Kind::Words: {
        const std::string_view word = (*slot.words)[static_cast<std::size_t>(index)];
        std::memcpy(out, word.data(), word.size());
        return word.size();
    }
    case NameTemplate::Kind::Characters:
        *out = static_cast<char>(slot.down ? slot.first - index : slot.first + index);
        return 1;
    case NameTemplate::Kind::Numbers: break;
    }
    std::uint64_t value = slot.down ? slot.first - index : slot.first + index;
    char digits[24];
    std::size_t n = 0;
    // Digits come lowest first, so the padding goes on at the end and the copy turns them round: 7
    // at width 3 is "7", then "700", then "007". The loop runs at least once, so that 0 gets its
    // digit.
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < slot.width)
        digits[n++] = '0';
    for (std::size_t k = 0; k < n; ++k)
        out[k] = digits[n - 1 - k];
    return n;
}

// Relies on m_start[first] and on the bytes before it being right already. Later slots may move
// when a value changes length, so their starts are set anew here.
void TemplateCursor::writeFrom(std::size_t first)
{
    const auto &slots = m_pattern.m_slots;
    std::size_t at = first < slots.size() ? m_start[first] : m_pattern.m_head.size();
    for (std::size_t k = first; k < slots.size(); ++k) {
        m_start[k] = at;
        at += writeValue(slots[k], m_index[k], m_buffer.data() + at);
        std::memcpy(m_buffer.data() + at, slots[k].literalAfter.data(), slots[k].literalAfter.size());
        at += slots[k].literalAfter.size();
    }
    m_buffer[at] = '\0';
    m_length = at;
}

// Splits the index into one per slot, the last slot being the lowest place: with sizes 3 and 10,
// index 27 gives 2 and 7. No slot may be empty, as its size is a divisor.
void TemplateCursor::seek(std::uint64_t index)
{
    const auto &slots = m_pattern.m_slots;
    for (std::size_t k = slots.size(); k-- > 0;) {
        m_index[k] = index % slots[k].size;
        index /= slots[k].size;
    }
    if (!slots.empty())
        writeFrom(0);
}

bool TemplateCursor::next()
{
    const auto &slots = m_pattern.m_slots;
    std::size_t k = slots.size();
    while (k > 0) {
        --k;
        // With sizes 3 and 10, indices 0 and 9 become 1 and 0: the last slot goes round, the one
        // before moves on, and the text is rewritten from there.
        if (++m_index[k] < slots[k].size) {
            writeFrom(k);
            return true;
        }
        m_index[k] = 0;
    }
    // Every placeholder went round: that was the last candidate. Put the indices back.
    for (std::size_t j = 0; j < slots.size(); ++j)
        m_index[j] = slots[j].size - 1;
    // The buffer was not touched, so it still holds the last candidate, and with the indices back
    // at their ends a further call returns false again.
    return false;
}

}  // namespace brimvale
