// The search for the names of an archive's unknown entries: which hashes are still unknown,
// which are named already, and what each candidate tried turns out to be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "hash_index.h"
#include "name_list.h"

namespace brimvale {

class NameSearch {
public:
    // The entries' hashes, in any order and with repeats, and what the names list says of them.
    NameSearch(const std::vector<std::uint32_t> &entryHashes, const NameList &names, const HashIndex &index);

    // False when no entry has `hash`: all that most candidates need. Safe to call from many
    // threads at once, as long as none calls offer().
    bool isEntryHash(std::uint32_t hash) const
    {
        const std::uint32_t bit = hash >> m_filterShift;
        if ((m_filter[bit >> 6] >> (bit & 63) & 1) == 0)
            return false;
        return m_entries.find(hash).has_value();
    }

    enum class Verdict {
        NoEntry,    // no entry has the hash
        Known,      // the entry's name, as listed or as found already: nothing new
        Find,       // the first name for an unknown entry
        Collision,  // the hash of an entry named otherwise: `name` is that name
        Repeat,     // a collision told before
    };
    struct Outcome {
        Verdict verdict = Verdict::NoEntry;
        std::string_view name;  // for Collision, the name the entry has
    };
    // What `candidate`, whose hash is `hash`, is for the archive. A Find names the entry from then
    // on: a later candidate with another text and the same hash is a collision with it.
    Outcome offer(std::uint32_t hash, std::string_view candidate);

    // The distinct hashes of the entries, sorted.
    const std::vector<std::uint32_t> &entryHashes() const { return m_hashes; }
    // Distinct hashes of the entries, of those named by the list, and names found since.
    std::size_t entryHashCount() const { return m_hashes.size(); }
    std::size_t listedCount() const { return m_listed; }
    std::size_t foundCount() const { return m_foundCount; }
    std::size_t unknownCount() const { return m_hashes.size() - m_listed - m_foundCount; }
    // True when the entry of `hash` has a name, listed or found.
    bool isNamed(std::uint32_t hash) const;

private:
    std::vector<std::uint32_t> m_hashes;  // distinct, sorted
    HashIndex m_entries;                  // over m_hashes
    std::vector<std::uint64_t> m_filter;  // one bit per range of hashes that holds an entry's
    int m_filterShift = 32;
    std::vector<std::string> m_names;     // per distinct hash: listed or found; empty when unknown
    std::vector<char> m_named;
    std::size_t m_listed = 0;
    std::size_t m_foundCount = 0;
    std::unordered_set<std::string> m_collisionsTold;
};

// Byte `c` in form `form` (0 to 5) of a candidate as --variants tries it: forms 3 to 5 have '/'
// and '\' swapped; forms 1 and 4 are in lower case and 2 and 5 in upper case (ASCII letters).
constexpr unsigned char VariantByte(int form, unsigned char c)
{
    if (form >= 3 && (c == '/' || c == '\\'))
        c = c == '/' ? '\\' : '/';
    if (form % 3 == 1 && c >= 'A' && c <= 'Z')
        c = static_cast<unsigned char>(c - 'A' + 'a');
    if (form % 3 == 2 && c >= 'a' && c <= 'z')
        c = static_cast<unsigned char>(c - 'a' + 'A');
    return c;
}

// Calls onForm(form) for each form of `candidate` that --variants tries: as it is, with '/' and
// '\' swapped, in lower case and in upper case (ASCII letters), and their combinations, each
// distinct form once, in the order of VariantByte's forms, the candidate itself first.
template <class OnForm> void ForEachVariant(std::string_view candidate, std::string (&scratch)[6], OnForm &&onForm)
{
    for (int form = 0; form < 6; ++form) {
        std::string &text = scratch[form];
        text.assign(candidate);
        for (char &c : text)
            c = static_cast<char>(VariantByte(form, static_cast<unsigned char>(c)));
        bool seen = false;
        for (int k = 0; k < form && !seen; ++k)
            seen = scratch[k] == text;
        if (!seen)
            onForm(std::string_view(text));
    }
}

}  // namespace brimvale
