// What a search is made of before it runs: the share of the candidates a run tries and how far
// it got, the finds to expect by chance, and the parts and words of the known names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "candidate_share.h"
#include "chance_finds.h"
#include "name_list.h"
#include "name_parts.h"

namespace brimvale {
namespace {

std::vector<std::string> Lines(const NameList &list)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < list.count(); ++i)
        lines.emplace_back(list[i]);
    return lines;
}

TEST(CandidateShareTest, TheSharesOfATotalAreDisjointInOrderAndCoverItOnce)
{
    const std::uint64_t totals[] = {0, 1, 2, 7, 100, 65537, 1000000007, UINT64_MAX - 1, UINT64_MAX};
    const std::uint32_t partCounts[] = {1, 2, 3, 8, 1000, 65535, UINT32_MAX};
    for (const std::uint64_t total : totals) {
        for (const std::uint32_t parts : partCounts) {
            SCOPED_TRACE(std::to_string(total) + " in " + std::to_string(parts));
            // Every share of a few thousand, and the first and the last ones of more.
            std::vector<std::uint32_t> checked;
            for (std::uint32_t k = 1; k <= parts && k <= 3000; ++k)
                checked.push_back(k);
            std::uint64_t covered = 0, smallest = UINT64_MAX, largest = 0;
            std::uint64_t expectedFirst = 0;
            for (const std::uint32_t k : checked) {
                const CandidateRange share = ShareOf(total, k, parts);
                ASSERT_EQ(share.first, expectedFirst) << k;  // each starts where the one before ends
                ASSERT_LE(share.first, share.end) << k;
                expectedFirst = share.end;
                covered += share.count();
                smallest = std::min(smallest, share.count());
                largest = std::max(largest, share.count());
            }
            EXPECT_LE(largest - smallest, 1u);
            if (checked.size() == parts) {
                EXPECT_EQ(covered, total);
                EXPECT_EQ(expectedFirst, total);
            } else {
                EXPECT_EQ(ShareOf(total, parts, parts).end, total);
                EXPECT_EQ(ShareOf(total, parts - 1, parts).end, ShareOf(total, parts, parts).first);
            }
            EXPECT_EQ(ShareOf(total, 1, parts).first, 0u);
        }
    }
    EXPECT_EQ(ShareOf(10, 2, 3), (CandidateRange{3, 6}));
    EXPECT_EQ(ShareOf(10, 3, 3), (CandidateRange{6, 10}));
}

TEST(CandidateShareTest, ASkipCountsFromTheShareAndMayReachItsEndButNotPassIt)
{
    const CandidateRange share{100, 200};
    EXPECT_EQ(Skipped(share, 0), share);
    EXPECT_EQ(Skipped(share, 30), (CandidateRange{130, 200}));
    EXPECT_EQ(Skipped(share, 100), (CandidateRange{200, 200}));
    EXPECT_EQ(Skipped(share, 101), std::nullopt);
    EXPECT_EQ(Skipped(share, UINT64_MAX), std::nullopt);
}

TEST(ChunkDealerTest, WhatIsDoneIsWhatLiesBelowTheLowestChunkStillOut)
{
    ChunkDealer dealer(CandidateRange{1000, 1250}, 100, 3);
    const auto a = dealer.take(0), b = dealer.take(1), c = dealer.take(2);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(*a, (CandidateRange{1000, 1100}));
    EXPECT_EQ(*b, (CandidateRange{1100, 1200}));
    EXPECT_EQ(*c, (CandidateRange{1200, 1250}));  // the last one is short
    EXPECT_EQ(dealer.doneBelow(), 1000u);
    // Later chunks finish first: nothing below the first is done yet.
    dealer.finish(2);
    dealer.finish(1);
    EXPECT_EQ(dealer.doneBelow(), 1000u);
    EXPECT_EQ(dealer.tried(), 150u);
    dealer.finish(0);
    EXPECT_EQ(dealer.doneBelow(), 1250u);
    EXPECT_EQ(dealer.take(0), std::nullopt);

    // A stop hands out nothing more; a chunk given up unfinished stays undone.
    ChunkDealer stopped(CandidateRange{0, 1000}, 100, 2);
    ASSERT_TRUE(stopped.take(0) && stopped.take(1));
    stopped.finish(0);
    ASSERT_TRUE(stopped.take(0));  // 200..300
    stopped.stop();
    stopped.finish(1);
    EXPECT_EQ(stopped.take(1), std::nullopt);
    EXPECT_EQ(stopped.doneBelow(), 200u);
    EXPECT_EQ(stopped.tried(), 200u);
}

TEST(ChunkDealerTest, ThreadsThatStopAnywhereLeaveEveryCandidateBelowTheMarkTried)
{
    // Each thread marks what it tried; after a stop in the middle, everything below the mark
    // must be marked, whatever order the chunks finished in.
    const CandidateRange range{5, 5 + 200000};
    ChunkDealer dealer(range, 97, 4);
    // Places in the range as indices, which are 32 bits wide in a 32-bit build.
    const auto at = [&](std::uint64_t i) { return static_cast<std::size_t>(i - range.first); };
    std::vector<std::vector<char>> tried(4, std::vector<char>(static_cast<std::size_t>(range.count()), 0));
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (const auto chunk = dealer.take(t)) {
                for (std::uint64_t i = chunk->first; i < chunk->end; ++i)
                    tried[t][at(i)] = 1;
                if (chunk->first >= range.first + 100000)
                    dealer.stop();
                // Every other chunk of thread 3 is given up, as a run that stopped inside it.
                if (t == 3 && (chunk->first / 97) % 2 == 0)
                    continue;
                dealer.finish(t);
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    const std::uint64_t below = dealer.doneBelow();
    EXPECT_GE(below, range.first);
    for (std::uint64_t i = range.first; i < below; ++i) {
        const bool any = tried[0][at(i)] || tried[1][at(i)] || tried[2][at(i)] || tried[3][at(i)];
        ASSERT_TRUE(any) << i;
    }
    EXPECT_LT(below, range.end);
}

TEST(ChanceFindsTest, ExpectedFindsGrowWithTheCandidatesUntilEveryUnknownHashIsHit)
{
    struct Case {
        std::optional<std::uint64_t> candidates;
        std::uint64_t forms;
        std::size_t unknown;
        double expected;
        double tolerance;
    };
    const double two32 = 4294967296.0;
    const Case cases[] = {
        {0, 1, 5000, 0.0, 0.0},
        {1000000, 1, 0, 0.0, 0.0},
        {1, 1, 1, 1 / two32, 1e-20},
        {100, 1, 1, 100 / two32, 1e-15},
        {100, 6, 10, 6000 / two32, 1e-13},
        // A billion candidates against 5,000 unknown hashes: 1,164 chance hits, but one hash is
        // found once at most, so 5,000 * (1 - e^-0.2328) of them are finds.
        {1000000000, 1, 5000, 5000 * -std::expm1(-1e9 / two32), 0.01},
        {UINT64_MAX, 1, 5000, 5000.0, 1e-9},
        {std::nullopt, 1, 12, 12.0, 0.0},
    };
    for (const Case &c : cases) {
        const double chance = ExpectedChanceFinds(c.candidates, c.forms, c.unknown);
        EXPECT_NEAR(chance, c.expected, c.tolerance) << c.candidates.value_or(0) << " x " << c.unknown;
    }
    EXPECT_NEAR(ExpectedChanceFinds(1000000000, 1, 5000), 1038.56, 0.01);
}

TEST(NamePartsTest, FoldersBaseNamesAndExtensionsEachOnceInTheOrderFirstSeen)
{
    const NameList names = NameList::FromText("sounds/bgm_03.ogg\r\n"
                                              "ui\\title.png\n"
                                              "readme\n"
                                              "\n"
                                              "ui\\frame.png\n"
                                              "textures/.hidden\n"
                                              "data/archive.tar.gz\n"
                                              "maps/\n"
                                              "sounds/bgm_03.ogg\n");
    const NameList extra = NameList::FromText("Sounds/BGM_03.OGG\n");
    const NameParts parts = SplitNames({&names, &extra});
    EXPECT_EQ(Lines(parts.folders), (std::vector<std::string>{"sounds/", "ui\\", "", "textures/", "data/", "maps/",
                                                              "Sounds/"}));
    EXPECT_EQ(Lines(parts.baseNames),
              (std::vector<std::string>{"bgm_03", "title", "readme", "frame", ".hidden", "archive.tar", "BGM_03"}));
    EXPECT_EQ(Lines(parts.extensions), (std::vector<std::string>{".ogg", ".png", "", ".gz", ".OGG"}));

    const NameList none;
    const NameParts empty = SplitNames({&none});
    EXPECT_EQ(empty.folders.count() + empty.baseNames.count() + empty.extensions.count(), 0u);
}

TEST(NamePartsTest, WordsAreThePartsBetweenSeparatorsDotsDashesUnderscoresAndDigits)
{
    const NameList names = NameList::FromText("textures\\Stone_02-old.dds\n"
                                              "sounds/bgm_03.ogg\n"
                                              "ui/title2screen.png\n"
                                              "0123\n"
                                              "__init__.lua\n"
                                              "stone.dds\n"
                                              "with blank/x y.txt\n");
    EXPECT_EQ(Lines(WordsOfNames({&names})),
              (std::vector<std::string>{"textures", "Stone", "old", "dds", "sounds", "bgm", "ogg", "ui", "title",
                                        "screen", "png", "init", "lua", "stone", "with blank", "x y", "txt"}));
}

}  // namespace
}  // namespace brimvale
