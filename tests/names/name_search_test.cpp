// The pieces of the search for unknown names: patterns, templates, runs of text in bytes, and the
// verdict on each candidate.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "name_hash.h"
#include "name_glob.h"
#include "name_search.h"
#include "name_template.h"
#include "text_runs.h"

namespace brimvale {
namespace {

using namespace std::string_literals;

TEST(NameGlobTest, StarsStayInAFolderAndDoubleStarsCrossThem)
{
    struct Case {
        const char *pattern;
        const char *name;
        bool fits;
    };
    const Case cases[] = {
        {"__Unknown/*", "__Unknown/0F11350D", true},
        {"__Unknown/*", "textures/a.dds", false},
        {"*.dds", "a.dds", true},
        {"*.dds", "textures/a.dds", false},
        {"**.dds", "textures/deep/a.dds", true},
        {"textures/**/a.dds", "textures/a.dds", true},
        {"textures/**/a.dds", "textures/x/y/a.dds", true},
        {"textures/**/a.dds", "textures/xa.dds", false},
        {"textures/*", "textures\\a.dds", true},  // both separators separate folders
        {"sounds\\*.wav", "sounds/wind.wav", true},
        {"?.dds", "a.dds", true},
        {"?.dds", "/.dds", false},
        {"?.dds", "ab.dds", false},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY/c", false},
        {"", "", true},
        {"", "a", false},
        {"**", "", true},
        {"A.dds", "a.dds", false},  // no folding of case
        {"***", "a/b", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GlobMatches(c.pattern, c.name), c.fits) << c.pattern << " on " << c.name;
}

TEST(NameGlobTest, AHostilePatternCostsItsLengthTimesTheNames)
{
    // Backtracking would try about 2^40 ways here.
    const std::string pattern = std::string(40, '*').insert(0, "a") + "*b" + std::string(40, '?') + "*c";
    // The name has no b, so no way of sharing it out among the stars can succeed, and a
    // backtracking matcher would have to try them all.
    const std::string name = std::string(4000, 'a');
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(GlobMatches(pattern, name));
    // The pattern has 85 characters and the name 4000, so their product is 340,000 steps. Five
    // seconds leave ample room for a slow machine and still catch exponential growth.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

// Collects the candidates in the order the cursor gives them, so the comparisons below check the
// order too. It holds all of them in memory and is meant for small templates only.
std::vector<std::string> Expand(const NameTemplate &pattern)
{
    std::vector<std::string> all;
    // A template without candidates gives the cursor nothing to stand on, so it has to leave
    // before the loop, which reads a text before it asks for the next.
    if (pattern.count() == 0)
        return all;
    TemplateCursor cursor(pattern);
    do
        all.emplace_back(cursor.text());
    while (cursor.next());
    return all;
}

TEST(NameTemplateTest, PlaceholdersMultiplyTheLastChangingFastest)
{
    // The carriage return is not part of the word, and the newline at the end adds no empty word.
    const NameList words = NameList::FromText("rock\r\ntree\n");
    const NameList more = NameList::FromText("x");
    struct Case {
        const char *text;
        std::vector<std::string> candidates;
    };
    // The width comes from the first number: {08..11} pads to two digits and {001..3} to three,
    // while {8..11} grows from one digit to two. Ranges may run downwards, and a closing brace on
    // its own is plain text.
    const Case cases[] = {
        {"plain.dds", {"plain.dds"}},
        {"bgm_{8..11}.ogg", {"bgm_8.ogg", "bgm_9.ogg", "bgm_10.ogg", "bgm_11.ogg"}},
        {"bgm_{08..11}.ogg", {"bgm_08.ogg", "bgm_09.ogg", "bgm_10.ogg", "bgm_11.ogg"}},
        {"{3..1}", {"3", "2", "1"}},
        {"{001..3}", {"001", "002", "003"}},
        {"{a..c}{0..1}", {"a0", "a1", "b0", "b1", "c0", "c1"}},
        {"{c..a}", {"c", "b", "a"}},
        {"t/{words}_{words2}.dds", {"t/rock_x.dds", "t/tree_x.dds"}},
        {"{words1}{words}", {"rockrock", "rocktree", "treerock", "treetree"}},
        {"{{x}}{0..0}", {"{x}0"}},
        {"a}b", {"a}b"}},
    };
    for (const Case &c : cases) {
        const NameTemplate pattern = NameTemplate::Parse(c.text, {&words, &more});
        EXPECT_EQ(Expand(pattern), c.candidates) << c.text;
        EXPECT_EQ(pattern.count(), c.candidates.size()) << c.text;
        std::size_t longest = 0;
        for (const std::string &candidate : c.candidates)
            longest = std::max(longest, candidate.size());
        // longest() is only checked as an upper bound; it may be more than the longest candidate,
        // but never less.
        EXPECT_GE(pattern.longest(), longest) << c.text;
    }
}

TEST(NameTemplateTest, WrongTemplatesAreRefusedWithTheReasonAndThePlace)
{
    const NameList words = NameList::FromText("a");
    // The shared end of the messages for a placeholder that fits no known form.
    const std::string placeholders = ": use {words}, {words2}, ..., {0..99}, {000..999} or {a..z}; {{ and }} stand "
                                     "for braces";
    // Places count from 1 in the template as written, with doubled braces as two characters: in
    // "a{{b}}{b" the open brace is character 7. List numbers are repeated digit by digit, even
    // when they are too long for any integer type.
    const std::pair<const char *, std::string> cases[] = {
        {"{", "the { at character 1 of the template has no }; {{ stands for a brace"},
        {"a{{b}}{b", "the { at character 7 of the template has no }; {{ stands for a brace"},
        {"{word}", "{word} at character 1 of the template is no placeholder" + placeholders},
        {"x/{words2}", "{words2} at character 3 of the template needs 2 word lists (--words), and 1 is given"},
        {"{words9999999}", "{words9999999} at character 1 of the template needs 9999999 word lists (--words), and 1 "
                           "is given"},
        {"{words123456789012345678901234567890}", "{words123456789012345678901234567890} at character 1 of the "
                                                  "template needs 123456789012345678901234567890 word lists "
                                                  "(--words), and 1 is given"},
        {"{words0}", "{words0} at character 1 of the template names no word list: the first is {words} (or {words1})"},
        {"{words000}", "{words000} at character 1 of the template names no word list: the first is {words} (or "
                       "{words1})"},
        {"bgm_{1..}", "{1..} at character 5 of the template is no placeholder" + placeholders},
        {"{0..1}{..2}", "{..2} at character 7 of the template is no placeholder" + placeholders},
        {"{a..bc}", "{a..bc} at character 1 of the template is no placeholder" + placeholders},
        {"{}", "{} at character 1 of the template is no placeholder" + placeholders},
        {"{0..1234567890123456789}", "{0..1234567890123456789} at character 1 of the template has a number of more "
                                     "than 18 digits"},
    };
    for (const auto &[text, message] : cases) {
        try {
            NameTemplate::Parse(text, {&words});
            // A template that is taken is recorded as a failure and the loop goes on, so one run
            // shows every wrong case.
            ADD_FAILURE() << text << ": taken";
        } catch (const TemplateError &error) {
            EXPECT_EQ(error.what(), message) << text;
        }
    }
    // Leading zeros name the same list; none given is said so.
    EXPECT_EQ(NameTemplate::Parse("{words01}", {&words}).count(), 1u);
    try {
        NameTemplate::Parse("{words}", {});
        ADD_FAILURE() << "taken without a list";
    } catch (const TemplateError &error) {
        // Both sides are C strings here, and EXPECT_EQ would compare their addresses instead of
        // their characters.
        EXPECT_STREQ(error.what(), "{words} at character 1 of the template needs 1 word list (--words), and none is "
                                   "given");
    }
}

TEST(NameTemplateTest, HugeTemplatesAreCountedWithoutBeingMade)
{
    // 10^12 candidates: counted, and any one of them reached at once.
    const NameTemplate pattern = NameTemplate::Parse("{000000..999999}/{000000..999999}", {});
    EXPECT_EQ(pattern.count(), 1000000000000ull);
    TemplateCursor cursor(pattern);
    // The index splits by the size of the last placeholder: 123456789012 is 123456 times 1,000,000
    // plus 789012.
    cursor.seek(123456789012ull);
    EXPECT_EQ(cursor.text(), "123456/789012");
    ASSERT_TRUE(cursor.next());
    EXPECT_EQ(cursor.text(), "123456/789013");
    cursor.seek(999999999999ull);
    // On the last candidate next() returns false and leaves the text as it is, instead of starting
    // over.
    EXPECT_FALSE(cursor.next());
    EXPECT_EQ(cursor.text(), "999999/999999");

    // Beyond a 64-bit count: no count, and still a cursor.
    const NameTemplate beyond = NameTemplate::Parse("{0..999999999999999999}{0..999999999999999999}", {});
    // Two placeholders of 10^18 values each make 10^36 candidates, far above the 2^64 limit of the
    // count. An empty optional says so, where a wrapped product would look like a real count.
    EXPECT_FALSE(beyond.count().has_value());
    TemplateCursor far(beyond);
    EXPECT_EQ(far.text(), "00");

    // An empty word list makes none.
    const NameList none = NameList::FromText("");
    // One empty list makes the whole product zero, however many values the other placeholder has.
    EXPECT_EQ(NameTemplate::Parse("{0..999999}{words}", {&none}).count(), 0u);
}

TEST(NameTemplateTest, SeekingGivesWhatWalkingGives)
{
    const NameList words = NameList::FromText("a\nbb\n\nccc");
    const NameTemplate pattern = NameTemplate::Parse("{words}-{8..12}-{words}", {&words});
    const std::vector<std::string> all = Expand(pattern);
    // An assertion that ends the test, since the walk below takes its indices from this list.
    ASSERT_EQ(all.size(), 4u * 5u * 4u);
    TemplateCursor cursor(pattern);
    // Steps of 7 share no factor with the 4 words or the 5 numbers, so all three places keep
    // changing. Index 7 is 0, 1 and 3 in them, which reads "a-9-ccc".
    for (std::size_t i = 0; i < all.size(); i += 7) {
        cursor.seek(i);
        EXPECT_EQ(cursor.text(), all[i]) << i;
        // The C string has to follow each seek as well and end where the text ends, since the hash
        // functions read it up to its NUL.
        EXPECT_EQ(std::string(cursor.c_str()), all[i]) << i;
    }
}

struct Found {
    std::string text;
    std::size_t at;
    TextEncoding encoding;
    // The place comes first in the order, so begin() of a set is the earliest find, and
    // std::set_difference can work on two such sets directly.
    bool operator<(const Found &other) const
    {
        return std::tie(at, text, encoding) < std::tie(other.at, other.text, other.encoding);
    }
    bool operator==(const Found &) const = default;
};

class Collect : public TextCandidates {
public:
    void candidate(const char *text, std::size_t length, std::size_t at, TextEncoding encoding) override
    {
        // Reading up to the NUL must give the stated length: each candidate comes terminated and
        // with no NUL inside.
        EXPECT_EQ(std::string(text).size(), length);
        // The scanner counts places from the start of the buffer it is given, so base turns them
        // into places in the whole input. As this is a set, a candidate reported twice at one
        // place shows only once.
        found.insert({std::string(text, length), base + at, encoding});
    }
    std::set<Found> found;
    // Whoever scans in pieces has to set this before each scan; for a scan of the whole input it
    // stays 0.
    std::size_t base = 0;
};

// Drops place and encoding, so the same text found at several places counts once.
std::set<std::string> Texts(const std::set<Found> &found)
{
    std::set<std::string> texts;
    for (const Found &f : found)
        texts.insert(f.text);
    return texts;
}

std::set<Found> ScanWhole(const std::string &bytes, std::size_t minLength)
{
    TextRunScanner scanner(minLength);
    Collect collect;
    // The true says that nothing follows, so a run that reaches the end of the bytes is finished
    // there and not held back for more.
    scanner.scan(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size(), true, collect);
    return collect.found;
}

// Little-endian, with a zero byte behind each character. This is right for ASCII text only.
std::string Utf16(const std::string &text)
{
    std::string wide;
    for (const char c : text) {
        wide += c;
        wide += '\0';
    }
    return wide;
}

TEST(TextRunsTest, NamesComeOutOfTextXmlAndUtf16)
{
    struct Case {
        const char *label;
        std::string bytes;
        std::size_t minLength;
        std::set<std::string> candidates;
    };
    // Besides the whole run, its parts after separators, blanks and colons are candidates if they
    // are long enough: "now" is missing between blanks because it has three bytes and the minimum
    // is four. The UTF-16 cases start at even and odd places, so both alignments have to be tried.
    const Case cases[] = {
        {"plain run", "\x01\x02textures/a.dds\xFF", 5, {"textures/a.dds", "a.dds"}},
        {"xml attribute", "<file name=\"textures/a.dds\"/>", 5, {"textures/a.dds", "a.dds", "file name"}},
        {"between blanks", "load sounds\\b.ogg now", 4,
         {"load sounds\\b.ogg now", "load", "sounds\\b.ogg now", "sounds\\b.ogg", "b.ogg now", "b.ogg"}},
        {"after a colon", "res:maps/x.map", 5, {"res:maps/x.map", "maps/x.map", "x.map"}},
        {"too short", "ab\0abcd\0"s, 5, {}},
        {"min length one", "a/b", 1, {"a/b", "b"}},
        {"brackets and commas", "load(ui/menu.png),[fonts/big.fnt]", 5,
         {"ui/menu.png", "menu.png", "fonts/big.fnt", "big.fnt"}},
        {"utf-16", "\xFF\xFE"s + Utf16("textures/b.dds") + "\x01\x02", 5, {"textures/b.dds", "b.dds"}},
        {"utf-16 at an odd place", "\x07"s + Utf16("bgm/intro.ogg"), 5, {"bgm/intro.ogg", "intro.ogg"}},
        {"utf-16 one byte after another utf-16 run, at the other alignment",
         Utf16("first.txt") + "Z" + Utf16("second/name.txt"), 5, {"first.txt", "second/name.txt", "name.txt"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Texts(ScanWhole(c.bytes, c.minLength)), c.candidates) << c.label;

    const std::set<Found> wide = ScanWhole("\x07"s + Utf16("bgm/intro.ogg"), 5);
    // Places count bytes of the input, not characters: the text begins behind the single byte
    // 0x07. The shorter "intro.ogg" lies at 9, so the full path comes first in the set.
    EXPECT_EQ(wide.begin()->at, 1u);
    EXPECT_EQ(wide.begin()->encoding, TextEncoding::Utf16Le);
}

TEST(TextRunsTest, PiecesOfAnySizeGiveWhatTheWholeGives)
{
    // Names at every place, text and UTF-16 and noise, cut into pieces of many sizes.
    std::string bytes;
    // A fixed seed, so the same bytes come out in every run.
    std::uint32_t seed = 12345;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::string name = "dir" + std::to_string(i % 7) + "/file_" + std::to_string(i) + ".dds";
        // The names take turns as UTF-16, as an attribute in quotes and as text before a blank.
        bytes += (i % 3 == 0) ? Utf16(name) : (i % 3 == 1 ? "<a href=\"" + name + "\">" : name + " ");
        // Between 0 and 22 bytes of noise move the next name to odd and even places. They can also
        // look like text and join a name, which does not matter, as whole and pieces are scanned
        // alike.
        for (std::uint32_t k = 0; k < seed % 23; ++k)
            bytes += static_cast<char>((seed >> (k % 24)) & 0xFF);
    }
    const std::set<Found> whole = ScanWhole(bytes, 4);
    // Makes sure the comparison has plenty to compare; two empty sets would be equal as well.
    EXPECT_GT(whole.size(), 600u);
    // Single bytes split everything, and the sizes around 64 and 128 put the cuts just before, on
    // and after those boundaries.
    for (const std::size_t pieceSize : {1u, 2u, 3u, 7u, 64u, 65u, 127u, 128u, 129u, 1000u, 4096u}) {
        TextRunScanner scanner(4);
        Collect collect;
        std::string held;
        std::size_t heldAt = 0;
        for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
            held += bytes.substr(at, pieceSize);
            // Only the last piece may close a run that touches its end. Closing one earlier would
            // report the front half of a split name.
            const bool last = at + pieceSize >= bytes.size();
            // Has to be set before the scan, while heldAt is still the place of the first held
            // byte.
            collect.base = heldAt;
            // The scanner returns how many bytes it is done with. The rest may belong to an
            // unfinished candidate, so it stays in front of the next piece.
            const std::size_t done =
                scanner.scan(reinterpret_cast<const unsigned char *>(held.data()), held.size(), last, collect);
            held.erase(0, done);
            heldAt += done;
        }
        // Looking at both differences tells a name lost at a cut from one that was made up there.
        std::vector<Found> missing, extra;
        std::set_difference(whole.begin(), whole.end(), collect.found.begin(), collect.found.end(),
                            std::back_inserter(missing));
        std::set_difference(collect.found.begin(), collect.found.end(), whole.begin(), whole.end(),
                            std::back_inserter(extra));
        // The message is built only when the expectation fails, so missing[0] is there whenever it
        // is read.
        EXPECT_TRUE(missing.empty()) << pieceSize << ": " << missing.size() << " missing, first " << missing[0].text
                                     << " at " << missing[0].at;
        EXPECT_TRUE(extra.empty()) << pieceSize << ": " << extra.size() << " more, first " << extra[0].text << " at "
                                   << extra[0].at;
    }
}

TEST(TextRunsTest, LongRunsCostTheirLength)
{
    // A megabyte of one run full of separators, and one without any: neither is a name, and
    // neither may take long.
    std::string slashes;
    // 2^19 times two bytes is one mebibyte, with a place to start a candidate after every second
    // byte.
    for (int i = 0; i < (1 << 19); ++i)
        slashes += "a/";
    const std::string plain(std::size_t{1} << 20, 'a');
    const auto started = std::chrono::steady_clock::now();
    const std::set<Found> found = ScanWhole(slashes, 5);
    // With no separator inside, the run can only be tried whole, and it is far longer than a
    // candidate may be.
    EXPECT_TRUE(ScanWhole(plain, 5).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    // Only the tails near the end are short enough to be tried: "a/a/a/" up to 1024 bytes.
    EXPECT_EQ(found.size(), (kLongestTextCandidate - 4) / 2);
    EXPECT_EQ(Texts(found).count("a/a/a/"), 1u);
}

TEST(NameSearchTest, EachCandidateIsAFindAKnownNameOrACollision)
{
    // "costarring" and "liquid" share their hash: made on purpose to collide.
    ASSERT_EQ(HashName("costarring"), HashName("liquid"));
    const NameList names = NameList::FromText("known.dds\nliquid\n");
    const HashIndex index = BuildHashIndex(names);
    // Five entries but four hashes, as "lost.dds" is there twice. The list names two of them,
    // which leaves two unknown.
    const std::vector<std::uint32_t> entries = {HashName("known.dds"), HashName("liquid"), HashName("lost.dds"),
                                                HashName("lost.dds"), HashName("gone.ogg")};
    NameSearch search(entries, names, index);
    EXPECT_EQ(search.entryHashCount(), 4u);
    EXPECT_EQ(search.listedCount(), 2u);
    EXPECT_EQ(search.unknownCount(), 2u);
    EXPECT_FALSE(search.isEntryHash(HashName("nothing.here")));
    EXPECT_TRUE(search.isEntryHash(HashName("lost.dds")));

    using V = NameSearch::Verdict;
    struct Step {
        const char *candidate;
        V verdict;
        const char *name;
    };
    // The order matters, because the search remembers what it was offered: the second "costarring"
    // is a repeat of the collision, and "lost.dds" is a find once and a known name from then on.
    const Step steps[] = {
        {"nothing.here", V::NoEntry, ""},
        {"known.dds", V::Known, "known.dds"},
        {"costarring", V::Collision, "liquid"},
        {"costarring", V::Repeat, "liquid"},
        {"lost.dds", V::Find, "lost.dds"},
        {"lost.dds", V::Known, "lost.dds"},
    };
    for (const Step &step : steps) {
        const NameSearch::Outcome outcome = search.offer(HashName(step.candidate), step.candidate);
        EXPECT_EQ(outcome.verdict, step.verdict) << step.candidate;
        // No name is expected where no entry has the hash, so the outcome's name is left unchecked
        // there.
        if (step.verdict != V::NoEntry) {
            EXPECT_EQ(outcome.name, step.name) << step.candidate;
        }
    }
    // The find has moved one hash from unknown to named. The collision changed neither count,
    // since "liquid" keeps its hash.
    EXPECT_EQ(search.foundCount(), 1u);
    EXPECT_EQ(search.unknownCount(), 1u);
    EXPECT_TRUE(search.isNamed(HashName("lost.dds")));
    EXPECT_FALSE(search.isNamed(HashName("gone.ogg")));
}

TEST(NameSearchTest, VariantsSwapSeparatorsAndCaseEachOnce)
{
    std::string scratch[6];
    std::vector<std::string> forms;
    // The forms come as given, in lower case and in upper case, then the same three with the other
    // separator.
    ForEachVariant("Tex/A.dds", scratch, [&](std::string_view form) { forms.emplace_back(form); });
    EXPECT_EQ(forms, (std::vector<std::string>{"Tex/A.dds", "tex/a.dds", "TEX/A.DDS", "Tex\\A.dds", "tex\\a.dds",
                                               "TEX\\A.DDS"}));
    forms.clear();
    ForEachVariant("123", scratch, [&](std::string_view form) { forms.emplace_back(form); });
    // Without letters or separators all six forms are the same text, and it is passed on only
    // once.
    EXPECT_EQ(forms, std::vector<std::string>{"123"});
}

}  // namespace
}  // namespace brimvale
