// Micro-benchmarks of the names index: building it from a million names, and finding hashes in
// a small and a large index, both hashes that are listed and hashes that are not. A lookup that
// scanned the index would grow a thousandfold from the small to the large one; a table lookup
// should only pay for the cache misses of a larger table.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "name_hash.h"
#include "hash_index.h"
#include "name_list.h"

namespace {

// splitmix64, so that every run probes the same hashes in the same order.
std::uint64_t Mix(std::uint64_t &state)
{
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Names shaped like those of a game's files, one a line.
std::string NamesText(std::size_t count)
{
    static const char *const kFolders[] = {"textures/town/", "models/npc/set04/", "sounds/wind/", "scripts/",
                                           "maps/harbour/v2/", "ui/menu/", "effects/fire/set12/v7/"};
    std::string text;
    text.reserve(count * 34);
    char line[96];
    for (std::size_t i = 0; i < count; ++i) {
        const int n = std::snprintf(line, sizeof line, "%sasset_%07zu.dat\n", kFolders[i % 7], i);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

struct Fixture {
    brimvale::NameList names;
    brimvale::HashIndex index;
    std::vector<std::uint32_t> hits;    // listed hashes, in a shuffled order
    std::vector<std::uint32_t> misses;  // hashes no line has
};

const Fixture &FixtureOf(std::size_t count)
{
    static std::vector<std::pair<std::size_t, Fixture *>> made;
    for (const auto &[size, fixture] : made) {
        if (size == count)
            return *fixture;
    }
    auto *f = new Fixture;
    f->names = brimvale::NameList::FromText(NamesText(count));
    f->index = brimvale::BuildHashIndex(f->names);
    std::unordered_set<std::uint32_t> listed;
    for (std::size_t i = 0; i < f->names.count(); ++i) {
        const std::uint32_t hash = brimvale::HashName(std::string(f->names[i]));
        listed.insert(hash);
        f->hits.push_back(hash);
    }
    std::uint64_t state = 42;
    for (std::size_t i = f->hits.size(); i > 1; --i)
        std::swap(f->hits[i - 1], f->hits[static_cast<std::size_t>(Mix(state) % i)]);
    while (f->misses.size() < f->hits.size()) {
        const auto hash = static_cast<std::uint32_t>(Mix(state));
        if (listed.count(hash) == 0)
            f->misses.push_back(hash);
    }
    made.emplace_back(count, f);
    return *f;
}

void BM_BuildHashIndex(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const brimvale::NameList names = brimvale::NameList::FromText(NamesText(count));
    for (auto _ : state) {
        brimvale::HashIndex index = brimvale::BuildHashIndex(names);
        benchmark::DoNotOptimize(index);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_BuildHashIndex)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The names file as the program reads it: split into lines (no hashing).
void BM_NameListFromText(benchmark::State &state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    const std::string text = NamesText(count);
    for (auto _ : state) {
        brimvale::NameList names = brimvale::NameList::FromText(text);
        benchmark::DoNotOptimize(names);
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}
BENCHMARK(BM_NameListFromText)->Arg(1000000)->Unit(benchmark::kMillisecond);

template <bool Hits> void BM_Find(benchmark::State &state)
{
    const Fixture &f = FixtureOf(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint32_t> &probes = Hits ? f.hits : f.misses;
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.index.find(probes[next]));
        if (++next == probes.size())
            next = 0;
    }
}
BENCHMARK_TEMPLATE(BM_Find, true)->Name("BM_Find/hit")->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_Find, false)->Name("BM_Find/miss")->Arg(1000)->Arg(1000000);

// What the unpacking loop calls per entry: the lookup and the name it hands back.
template <bool Hits> void BM_FindNameByHash(benchmark::State &state)
{
    const Fixture &f = FixtureOf(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint32_t> &probes = Hits ? f.hits : f.misses;
    std::size_t next = 0;
    for (auto _ : state) {
        std::string name = brimvale::FindNameByHash(f.names, f.index, probes[next]);
        benchmark::DoNotOptimize(name);
        if (++next == probes.size())
            next = 0;
    }
}
BENCHMARK_TEMPLATE(BM_FindNameByHash, true)->Name("BM_FindNameByHash/hit")->Arg(1000)->Arg(1000000);
BENCHMARK_TEMPLATE(BM_FindNameByHash, false)->Name("BM_FindNameByHash/miss")->Arg(1000)->Arg(1000000);

}  // namespace

BENCHMARK_MAIN();
