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

// Calls onForm(form) for each form of `candidate` that --variants tries: as it is, with '/' and
// '\' swapped, in lower case and in upper case (ASCII letters), and their combinations, each
// distinct form once, the candidate itself first.
template <class OnForm> void ForEachVariant(std::string_view candidate, std::string (&scratch)[6], OnForm &&onForm)
{
    std::size_t count = 0;
    for (int swap = 0; swap < 2; ++swap) {
        for (int letters = 0; letters < 3; ++letters) {
            std::string &form = scratch[count];
            form.assign(candidate);
            for (char &c : form) {
                if (swap != 0 && (c == '/' || c == '\\'))
                    c = c == '/' ? '\\' : '/';
                if (letters == 1 && c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
                if (letters == 2 && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            }
            bool seen = false;
            for (std::size_t k = 0; k < count && !seen; ++k)
                seen = scratch[k] == form;
            if (!seen) {
                ++count;
                onForm(std::string_view(form));
            }
        }
    }
}

}  // namespace brimvale
