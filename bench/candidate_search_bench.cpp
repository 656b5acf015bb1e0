// The template search on one thread, in each of its ways: the hash library's GetHash for every
// candidate, the built-in FNV-1a in plain code and in AVX2 lanes, each with and without the last
// level taken off the targets. Shows what each step of guess is worth.
//
//   candidate_search_bench HASHES TEMPLATE [WORDS...]
//
// HASHES: the hashes searched for, 8 hex digits at the start of each line. Prints one line per
// way: the candidates tried, the time, the rate and the hits. The library's way tries only the
// first 20,000,000 candidates: it is that much slower.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "name_list.h"
#include "name_template.h"
#include "platform.h"
#include "candidate_search.h"

namespace {

using brimvale::CandidateSearch;

void Measure(const CandidateSearch &search, std::uint64_t count, const char *label)
{
    CandidateSearch::Walker walker(search);
    std::uint64_t hits = 0;
    const auto started = std::chrono::steady_clock::now();
    for (std::uint64_t first = 0; first < count;) {
        const std::uint64_t chunk = std::min<std::uint64_t>(1 << 16, count - first);
        walker.search(first, chunk, [&](std::uint64_t, std::string_view, std::uint32_t) { ++hits; });
        first += chunk;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("%-40s %llu candidates in %.3f s: %8.1f million a second, %llu hits\n", label,
                static_cast<unsigned long long>(count), seconds, static_cast<double>(count) / seconds / 1e6,
                static_cast<unsigned long long>(hits));
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: candidate_search_bench HASHES TEMPLATE [WORDS...]\n");
        return 2;
    }
    std::vector<std::uint32_t> targets;
    std::ifstream in(argv[1]);
    for (std::string line; std::getline(in, line);)
        targets.push_back(static_cast<std::uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16)));
    std::vector<brimvale::NameList> lists;
    for (int i = 3; i < argc; ++i)
        lists.push_back(brimvale::NameList::LoadFromFile(argv[i]));
    std::vector<const brimvale::NameList *> words;
    for (const brimvale::NameList &list : lists)
        words.push_back(&list);
    const brimvale::NameTemplate pattern = brimvale::NameTemplate::Parse(argv[2], words);
    const std::uint64_t count = pattern.count().value_or(UINT64_MAX);

    using Kernel = CandidateSearch::Kernel;
    using LastLevel = CandidateSearch::LastLevel;
    struct Way {
        Kernel kernel;
        LastLevel lastLevel;
        const char *label;
    };
    const Way ways[] = {
        {Kernel::Avx2, LastLevel::WhenItPays, "AVX2, last level off the targets"},
        {Kernel::Avx2, LastLevel::Never, "AVX2"},
        {Kernel::Plain, LastLevel::WhenItPays, "plain, last level off the targets"},
        {Kernel::Plain, LastLevel::Never, "plain"},
        {Kernel::Library, LastLevel::Never, "GetHash for every candidate"},
    };
    for (const Way &way : ways) {
        if (!CandidateSearch::Available(way.kernel))
            continue;
        const CandidateSearch search(pattern, targets, false, way.kernel, way.lastLevel);
        Measure(search, way.kernel == Kernel::Library ? std::min<std::uint64_t>(count, 20000000) : count, way.label);
    }
    return 0;
}
