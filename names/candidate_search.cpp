#include "candidate_search.h"

#include <algorithm>
#include <tuple>

#include "fnv1a.h"
#include "hash_probe.h"
#include "name_hash.h"
#include "name_search.h"

namespace brimvale {

namespace {

// Candidates whose hits are gathered, put in order and told at a time: the buffers stay small
// whatever the caller asks for.
constexpr std::uint64_t kPiece = std::uint64_t{1} << 16;

// The most states a last level is taken off the targets into: beyond about this many, the
// filters (of a fixed size) let so many prefixes through that it stops paying.
constexpr std::uint64_t kMostStatesBeforeLast = std::uint64_t{1} << 21;

}  // namespace

struct CandidateSearch::Walker::Hit {
    std::uint64_t index;
    int form;
    std::string text;
    std::uint32_t hash;
};

// The hash states of the levels before the last one, for one prefix (a value of each of them) at
// a time: moving to the next prefix hashes again only the levels from the one that changed.
class CandidateSearch::Walker::Prefixes {
public:
    // The first `depth` levels of `plan`, at prefix `prefix` of all but the last of them.
    void seek(const TemplateLevels &plan, std::size_t depth, std::uint32_t base, std::uint64_t prefix)
    {
        m_levels = &plan.levels();
        m_count = depth - 1;
        m_index.assign(m_count, 0);
        m_state.assign(m_count + 1, base);
        for (std::size_t k = m_count; k-- > 0;) {
            m_index[k] = prefix % (*m_levels)[k].size;
            prefix /= (*m_levels)[k].size;
        }
        refresh(0);
    }
    void next()
    {
        for (std::size_t k = m_count; k-- > 0;) {
            if (++m_index[k] < (*m_levels)[k].size) {
                refresh(k);
                return;
            }
            m_index[k] = 0;
        }
        refresh(0);
    }
    // The state before the last level.
    std::uint32_t state() const { return m_state[m_count]; }

private:
    void refresh(std::size_t from)
    {
        for (std::size_t k = from; k < m_count; ++k)
            m_state[k + 1] = (*m_levels)[k].extend(m_state[k], m_index[k]);
    }

    const std::vector<TemplateLevel> *m_levels = nullptr;
    std::size_t m_count = 0;
    std::vector<std::uint64_t> m_index;
    std::vector<std::uint32_t> m_state;
};

CandidateSearch::Kernel CandidateSearch::BestKernel()
{
    if (!LibraryHashIsFnv1a())
        return Kernel::Library;
    return Avx2Kernels() != nullptr ? Kernel::Avx2 : Kernel::Plain;
}

bool CandidateSearch::Available(Kernel kernel)
{
    return kernel != Kernel::Avx2 || Avx2Kernels() != nullptr;
}

CandidateSearch::CandidateSearch(const NameTemplate &pattern, const std::vector<std::uint32_t> &targets,
                                 bool variants, Kernel kernel, LastLevel lastLevel)
    : m_pattern(pattern), m_targets(targets), m_variants(variants), m_kernel(kernel)
{
    if (kernel == Kernel::Library || pattern.count() == std::optional<std::uint64_t>(0))
        return;
    if (!Available(kernel))
        m_kernel = Kernel::Plain;
    std::vector<std::shared_ptr<const MappedWords>> shared;
    for (int form = 0; form < (variants ? TemplateLevels::kVariantForms : 1); ++form)
        addPlan(TemplateLevels::VariantMap(form), form, targets, lastLevel, shared);
    // The library stops at a NUL; the built-in hash would not.
    for (const Plan &plan : m_plans) {
        if (plan.plan.mayHoldNul()) {
            m_plans.clear();
            return;
        }
    }
    m_kernels = m_kernel == Kernel::Avx2 ? Avx2Kernels() : &PlainKernels();
}

CandidateSearch::~CandidateSearch() = default;

void CandidateSearch::addPlan(const ByteMap &map, int form, const std::vector<std::uint32_t> &targets,
                              LastLevel lastLevel, std::vector<std::shared_ptr<const MappedWords>> &shared)
{
    TemplateLevels plan(m_pattern, map, shared);
    // A form whose every candidate is an earlier form's (no letters, no separators) adds nothing.
    for (const Plan &other : m_plans) {
        if (other.plan == plan)
            return;
    }
    const std::string end = plan.levels().empty() ? std::string() : plan.levels().back().after;
    std::shared_ptr<const HashTargets> before;
    for (const Plan &other : m_plans) {
        const auto &levels = other.plan.levels();
        if ((levels.empty() ? std::string() : levels.back().after) == end)
            before = other.before;
    }
    if (!before) {
        std::vector<std::uint32_t> undone;
        undone.reserve(targets.size());
        for (const std::uint32_t target : targets)
            undone.push_back(fnv1a::Undo(target, end));
        before = std::make_shared<const HashTargets>(std::move(undone));
    }
    const std::uint32_t base = fnv1a::Hash(plan.head());
    std::shared_ptr<const HashTargets> beforeLast = undoLastLevel(plan, end, targets, lastLevel);
    m_plans.push_back({std::move(plan), map, form, base, std::move(before), std::move(beforeLast)});
}

// Worth it when every prefix would otherwise test many candidates, and the template has many more
// candidates than the states it costs to make.
std::shared_ptr<const HashTargets> CandidateSearch::undoLastLevel(const TemplateLevels &plan, const std::string &end,
                                                                  const std::vector<std::uint32_t> &targets,
                                                                  LastLevel lastLevel) const
{
    const std::vector<TemplateLevel> &levels = plan.levels();
    if (lastLevel == LastLevel::Never || levels.size() < 2)
        return nullptr;
    const TemplateLevel &last = levels.back();
    const std::uint64_t states = targets.size() * last.size;
    const std::optional<std::uint64_t> count = m_pattern.count();
    if (last.size > kMostStatesBeforeLast || states > kMostStatesBeforeLast)
        return nullptr;
    if (lastLevel == LastLevel::WhenItPays && (last.size < 4 || (count && *count / 16 < states)))
        return nullptr;
    const std::string &between = levels[levels.size() - 2].after;
    std::vector<std::uint32_t> undone;
    undone.reserve(static_cast<std::size_t>(states));
    char number[24];
    for (const std::uint32_t target : targets) {
        const std::uint32_t beforeEnd = fnv1a::Undo(target, end);
        for (std::uint64_t j = 0; j < last.size; ++j)
            undone.push_back(fnv1a::Undo(fnv1a::Undo(beforeEnd, last.value(j, number)), between));
    }
    return std::make_shared<const HashTargets>(std::move(undone), HashTargets::Kind::FilterOnly);
}

CandidateSearch::Walker::Walker(const CandidateSearch &search)
    : m_search(search), m_cursor(search.m_pattern), m_prefixes(std::make_unique<Prefixes>())
{
}

CandidateSearch::Walker::~Walker() = default;

void CandidateSearch::Walker::search(std::uint64_t first, std::uint64_t count, const OnHit &onHit)
{
    if (count == 0)
        return;
    if (!m_search.m_kernels) {
        searchWithLibrary(first, count, onHit);
        return;
    }
    while (count > 0) {
        const std::uint64_t piece = std::min(count, kPiece);
        searchPiece(first, piece, onHit);
        first += piece;
        count -= piece;
    }
}

// Each candidate made whole in the cursor's buffer and hashed by the library.
void CandidateSearch::Walker::searchWithLibrary(std::uint64_t first, std::uint64_t count, const OnHit &onHit)
{
    m_cursor.seek(first);
    for (std::uint64_t k = 0;;) {
        if (!m_search.m_variants) {
            const std::uint32_t hash = HashName(m_cursor.c_str());
            if (m_search.m_targets.holds(hash))
                onHit(first + k, m_cursor.text(), hash);
        } else {
            ForEachVariant(m_cursor.text(), m_forms, [&](std::string_view form) {
                const std::uint32_t hash = HashName(form.data());
                if (m_search.m_targets.holds(hash))
                    onHit(first + k, form, hash);
            });
        }
        if (++k == count || !m_cursor.next())
            break;
    }
}

void CandidateSearch::Walker::searchPiece(std::uint64_t first, std::uint64_t count, const OnHit &onHit)
{
    for (std::size_t plan = 0; plan < m_search.m_plans.size(); ++plan) {
        searchPlan(plan, first, count);
        confirm(plan);
    }
    std::sort(m_hits.begin(), m_hits.end(),
              [](const Hit &a, const Hit &b) { return std::tie(a.index, a.form) < std::tie(b.index, b.form); });
    for (const Hit &hit : m_hits)
        onHit(hit.index, hit.text, hit.hash);
    m_hits.clear();
}

// With the last level taken off the targets, whole runs of one prefix are searched a level
// higher, as candidates of the template without its last level: only a prefix that passes there
// has its last level's values tried. The runs that the range's ends cut go as they are.
void CandidateSearch::Walker::searchPlan(std::size_t planIndex, std::uint64_t first, std::uint64_t count)
{
    const Plan &plan = m_search.m_plans[planIndex];
    const std::size_t depth = plan.plan.levels().size();
    if (!plan.beforeLast) {
        searchLevels(planIndex, depth, first, count, *plan.before, m_positives);
        return;
    }
    const TemplateLevel &last = plan.plan.levels().back();
    const std::uint64_t values = last.size, end = first + count;
    const std::uint64_t headEnd = first + std::min(count, (values - first % values) % values);
    const std::uint64_t wholeEnd = headEnd + (end - headEnd) / values * values;
    searchLevels(planIndex, depth, first, headEnd - first, *plan.before, m_positives);
    searchLevels(planIndex, depth - 1, headEnd / values, (wholeEnd - headEnd) / values, *plan.beforeLast,
                 m_prefixPositives);
    const SearchFilter filter{plan.before->filterWords(), plan.before->filterShift()};
    const std::string &between = plan.plan.levels()[depth - 2].after;
    for (const SearchPositive &prefix : m_prefixPositives) {
        if (plan.beforeLast->mayHoldBoth(prefix.hash)) {
            m_search.m_kernels->valueLanes(fnv1a::Extend(prefix.hash, between), last, 0, values, prefix.index * values,
                                           filter, m_positives);
        }
    }
    m_prefixPositives.clear();
    searchLevels(planIndex, depth, wholeEnd, end - wholeEnd, *plan.before, m_positives);
}

// Candidates [first, first + count) of the template made of the plan's first `depth` levels
// (the last of them without its fixed text), tested against `targets`' filter into `out`. They
// fall into runs of one prefix and every value of the last level: a run cut by the range's
// ends goes value by value; whole runs go kPrefixLanes prefixes at a time.
void CandidateSearch::Walker::searchLevels(std::size_t planIndex, std::size_t depth, std::uint64_t first,
                                           std::uint64_t count, const HashTargets &targets,
                                           std::vector<SearchPositive> &out)
{
    if (count == 0)
        return;
    const Plan &plan = m_search.m_plans[planIndex];
    const SearchFilter filter{targets.filterWords(), targets.filterShift()};
    if (depth == 0) {
        if (first == 0 && MayHold(filter, plan.base))
            out.push_back({0, plan.base});
        return;
    }
    const SearchKernels &kernels = *m_search.m_kernels;
    const TemplateLevel &last = plan.plan.levels()[depth - 1];
    const std::uint64_t values = last.size, end = first + count;
    std::uint64_t index = first;
    m_prefixes->seek(plan.plan, depth, plan.base, first / values);
    if (const std::uint64_t from = first % values; from != 0 || count < values) {
        const std::uint64_t to = std::min(values, from + count);
        kernels.valueLanes(m_prefixes->state(), last, from, to, index, filter, out);
        index += to - from;
        if (index < end)
            m_prefixes->next();
    }
    std::uint32_t states[kPrefixLanes];
    while (end - index >= values) {
        const std::uint64_t start = index;
        std::size_t lanes = 0;
        while (lanes < kPrefixLanes && end - index >= values) {
            states[lanes++] = m_prefixes->state();
            index += values;
            if (index < end)
                m_prefixes->next();
        }
        kernels.prefixLanes(states, lanes, last, start, filter, out);
    }
    if (index < end)
        kernels.valueLanes(m_prefixes->state(), last, 0, end - index, index, filter, out);
}

// A positive of the filter is a hit when the targets hold its hash before the common end, and
// then only once the library, given the whole text, agrees.
void CandidateSearch::Walker::confirm(std::size_t planIndex)
{
    const Plan &plan = m_search.m_plans[planIndex];
    for (const SearchPositive &positive : m_positives) {
        if (!plan.before->holds(positive.hash))
            continue;
        m_cursor.seek(positive.index);
        const std::string_view candidate = m_cursor.text();
        std::string text(candidate);
        for (char &c : text)
            c = static_cast<char>(plan.map[static_cast<unsigned char>(c)]);
        // With --variants, a text that an earlier form of the candidate has is that form's hit.
        bool earlier = false;
        for (int form = 0; form < plan.form && !earlier; ++form) {
            earlier = std::equal(candidate.begin(), candidate.end(), text.begin(), text.end(), [&](char a, char b) {
                return VariantByte(form, static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
            });
        }
        const std::uint32_t hash = HashName(text.c_str());
        if (!earlier && m_search.m_targets.holds(hash))
            m_hits.push_back({positive.index, plan.form, std::move(text), hash});
    }
    m_positives.clear();
}

}  // namespace brimvale
