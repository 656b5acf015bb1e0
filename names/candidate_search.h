// The search of a template's candidates for a set of hashes, at the speed of the machine:
// - each placeholder's prefix keeps its hash state, so a candidate costs only the bytes after
//   the last placeholder that changed, and the last one changes fastest;
// - the fixed text after the last placeholder is taken off the targets once (FNV-1a's steps
//   can be undone) instead of being hashed for every candidate;
// - the last level's hashes are made many at a time (AVX2 lanes where the processor has them,
//   plain code with as many in flight otherwise) and tested against a bit filter first;
// - where targets times the last level's values are few enough, the last level is taken off the
//   targets too, into the set of states a prefix must reach to lead to any target: a prefix is
//   then tested once instead of once per value, and only the rare prefix that passes has its
//   values tried.
// The hash library still decides: the built-in FNV-1a stands in for it only when it agrees on
// the probe texts (hash_probe.h), and every hit is hashed again by the library, from its text,
// before it is told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hash_targets.h"
#include "name_template.h"
#include "search_kernels.h"
#include "template_levels.h"

namespace brimvale {

class CandidateSearch {
public:
    enum class Kernel {
        Library,  // each candidate made whole and hashed by the library's GetHash
        Plain,    // the built-in FNV-1a, in plain code
        Avx2,     // the built-in FNV-1a, in AVX2 lanes
    };
    // The fastest kernel that gives the library's hashes here: Library unless the library agrees
    // with FNV-1a on the probe texts, then Avx2 where the processor has it, else Plain.
    static Kernel BestKernel();
    static bool Available(Kernel kernel);

    // Called for a hit: the candidate's number, the text that was hashed (the candidate, or one
    // of its forms), and its hash by the library.
    using OnHit = std::function<void(std::uint64_t index, std::string_view text, std::uint32_t hash)>;

    // Whether the built-in kernels take the last level off the targets too (see Plan): by
    // default when it pays; the other two are for tests.
    enum class LastLevel { WhenItPays, Always, Never };

    // A search of `pattern`'s candidates (each in every form --variants tries when `variants`)
    // for `targets` (any order, repeats allowed). `pattern` must outlive the search. A kernel
    // that cannot serve the template (one that may hold a NUL) gives way to Library, and Avx2
    // where the processor lacks it to Plain.
    CandidateSearch(const NameTemplate &pattern, const std::vector<std::uint32_t> &targets, bool variants,
                    Kernel kernel = BestKernel(), LastLevel lastLevel = LastLevel::WhenItPays);
    ~CandidateSearch();

    // The kernel in use.
    Kernel kernel() const { return m_kernels ? m_kernel : Kernel::Library; }

    // One thread's part of the search: each thread walks with a walker of its own.
    class Walker {
    public:
        explicit Walker(const CandidateSearch &search);
        ~Walker();
        // Tries candidates [first, first + count), which must lie below the template's count,
        // and calls onHit for each form of one whose library hash is a target, in the order of
        // the candidates and, for one candidate, of its forms; each distinct text of a candidate
        // once. The time taken grows with `count`: callers that must see a stop soon keep it
        // modest. Memory does not.
        void search(std::uint64_t first, std::uint64_t count, const OnHit &onHit);

    private:
        struct Hit;
        class Prefixes;
        void searchWithLibrary(std::uint64_t first, std::uint64_t count, const OnHit &onHit);
        void searchPiece(std::uint64_t first, std::uint64_t count, const OnHit &onHit);
        void searchPlan(std::size_t plan, std::uint64_t first, std::uint64_t count);
        void searchLevels(std::size_t plan, std::size_t depth, std::uint64_t first, std::uint64_t count,
                          const HashTargets &targets, std::vector<SearchPositive> &out);
        void confirm(std::size_t plan);

        const CandidateSearch &m_search;
        TemplateCursor m_cursor;
        std::string m_forms[6];
        std::vector<SearchPositive> m_positives;
        std::vector<SearchPositive> m_prefixPositives;
        std::vector<Hit> m_hits;
        std::unique_ptr<Prefixes> m_prefixes;
    };

private:
    struct Plan {
        TemplateLevels plan;
        ByteMap map;
        int form;
        std::uint32_t base;                        // the state after the head
        std::shared_ptr<const HashTargets> before;  // the targets with the common end undone
        // The same with each value of the last level and the fixed text before it undone too:
        // only a prefix whose state is one of these can lead to a target. None when there are too
        // many of them for the filters to turn most prefixes away.
        std::shared_ptr<const HashTargets> beforeLast;
    };
    void addPlan(const ByteMap &map, int form, const std::vector<std::uint32_t> &targets, LastLevel lastLevel,
                 std::vector<std::shared_ptr<const MappedWords>> &shared);
    std::shared_ptr<const HashTargets> undoLastLevel(const TemplateLevels &plan, const std::string &end,
                                                     const std::vector<std::uint32_t> &targets,
                                                     LastLevel lastLevel) const;

    const NameTemplate &m_pattern;
    HashTargets m_targets;
    bool m_variants;
    Kernel m_kernel;
    const SearchKernels *m_kernels = nullptr;  // none: the library hashes every candidate
    std::vector<Plan> m_plans;
};

}  // namespace brimvale
