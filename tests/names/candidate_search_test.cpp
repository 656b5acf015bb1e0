// The template search against the plain way: every candidate made whole and hashed from its
// start. Each kernel (the library's GetHash, the built-in FNV-1a in plain code and in AVX2 lanes
// where the processor has them) must find exactly the candidates the plain way finds, in the
// same order, however the range of candidates is cut up.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "fnv1a.h"
#include "hash_probe.h"
#include "name_hash.h"
#include "name_search.h"
#include "name_template.h"
#include "oxlib.h"
#include "template_levels.h"
#include "candidate_search.h"

namespace brimvale {
namespace {

using namespace std::string_literals;
using Kernel = CandidateSearch::Kernel;
using LastLevel = CandidateSearch::LastLevel;

TEST(Fnv1aTest, TheBuiltInHashIsTheLibrarysAndItsStepsUndo)
{
    // No byte has been folded in yet, so the empty text hashes to the bare starting state.
    EXPECT_EQ(fnv1a::Hash(""), 0x811C9DC5u);
    EXPECT_EQ(fnv1a::Hash("a"), 0xE40C292Cu);
    // The bytes from 0x80 up would show a library that widens them with their sign, and the 3000
    // letters one that treats long names differently.
    for (const std::string &text : {""s, "a"s, "textures/stone.dds"s, "\xFF\x80\x01"s, std::string(3000, 'q')}) {
        EXPECT_EQ(fnv1a::Hash(text), GetHash(text.c_str())) << text;
        // Undo has to work from any 32-bit state, not only from one that some text leads to. It
        // can, because the multiplier is odd and so has an inverse modulo 2^32.
        for (const std::uint32_t state : {0u, 1u, 0x811C9DC5u, 0xFFFFFFFFu, 0x12345678u})
            EXPECT_EQ(fnv1a::Undo(fnv1a::Extend(state, text), text), state) << text;
    }
    // The end taken off a hash gives the state before it.
    EXPECT_EQ(fnv1a::Undo(fnv1a::Hash("sounds/bgm_07.ogg"), ".ogg"), fnv1a::Hash("sounds/bgm_07"));
}

// Plain FNV-1a with one fault each: what another library might do.
std::uint32_t Fnv1(const char *name)
{
    // Multiplying before the XOR is FNV-1, not FNV-1a. The two agree on the empty name and already
    // differ on "a".
    std::uint32_t h = fnv1a::kOffsetBasis;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        h = (h * fnv1a::kPrime) ^ *p;
    return h;
}
std::uint32_t FoldsCase(const char *name)
{
    // Only a name with a capital letter gives this one away: 'A' (65) is hashed as 'a' (97).
    std::uint32_t h = fnv1a::kOffsetBasis;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        h = fnv1a::Step(h, static_cast<unsigned char>(*p >= 'A' && *p <= 'Z' ? *p + 32 : *p));
    return h;
}
std::uint32_t SignedBytes(const char *name)
{
    // Where plain char is signed, byte 0xC8 widens to 0xFFFFFFC8 and the XOR flips the upper 24
    // bits too. Names made only of bytes below 0x80 hash as in FNV-1a, so it takes a high byte to
    // tell.
    std::uint32_t h = fnv1a::kOffsetBasis;
    for (const char *p = name; *p != 0; ++p)
        h = (h ^ static_cast<std::uint32_t>(static_cast<int>(*p))) * fnv1a::kPrime;
    return h;
}
std::uint32_t StopsAt4096(const char *name)
{
    // Up to 4096 bytes this is plain FNV-1a; only a longer probe shows the difference.
    std::uint32_t h = fnv1a::kOffsetBasis;
    for (std::size_t i = 0; name[i] != 0 && i < 4096; ++i)
        h = fnv1a::Step(h, static_cast<unsigned char>(name[i]));
    return h;
}
std::uint32_t OtherFor0xC8(const char *name)
{
    // A single name is answered differently here, so probes that use high bytes only inside longer
    // names would let it through.
    return std::string(name) == "\xC8" ? 0 : GetHash(name);
}
std::uint32_t OtherForEmpty(const char *name)
{
    // FNV-1a gives the offset basis for the empty name, not 0, and only a probe of the empty name
    // itself can tell.
    return *name == 0 ? 0 : GetHash(name);
}
std::uint32_t Library(const char *name)
{
    return GetHash(name);
}

TEST(HashProbeTest, OnlyALibraryThatAgreesOnEveryProbeMayBeStoodInFor)
{
    EXPECT_TRUE(HashAgreesWithFnv1a(Library));
    EXPECT_TRUE(LibraryHashIsFnv1a());
    // Each of these agrees with FNV-1a on some names, so dropping one kind of probe can let one of
    // them pass.
    for (const HashFunction other : {Fnv1, FoldsCase, SignedBytes, StopsAt4096, OtherFor0xC8, OtherForEmpty})
        EXPECT_FALSE(HashAgreesWithFnv1a(other));
}

// The candidates of a plan, made from its levels.
void ExpandLevels(const TemplateLevels &plan, std::size_t level, std::string text, std::vector<std::string> &out)
{
    // With no level left the text is whole. A plan without levels therefore makes its head alone:
    // one candidate, not none.
    if (level == plan.levels().size()) {
        out.push_back(text);
        return;
    }
    const TemplateLevel &l = plan.levels()[level];
    for (std::size_t i = 0; i < l.size; ++i) {
        // Templates take numbers of at most 18 digits, so 24 characters hold every value.
        char number[24];
        std::string value;
        switch (l.kind) {
        case TemplateLevel::Kind::Bytes: value.assign(1, static_cast<char>(l.bytes[i])); break;
        case TemplateLevel::Kind::Words: value = l.word(i); break;
        case TemplateLevel::Kind::Numbers: value.assign(number, l.digits(i, number)); break;
        }
        // The fixed text behind a value belongs to its level, and the text before the first level
        // to the head. Going deeper before taking the next value makes the last level change
        // fastest, as in the template.
        ExpandLevels(plan, level + 1, text + value + l.after, out);
    }
}

// Walks the template with its own cursor, without any levels, which makes it the reference for the
// plans and for the searches below.
std::vector<std::string> Expand(const NameTemplate &pattern)
{
    std::vector<std::string> all;
    // The cursor stands on the first candidate from the start, so a template that makes none has
    // to leave before one is built. A count beyond 64 bits is an empty optional, which does not
    // equal 0.
    if (pattern.count() == 0)
        return all;
    TemplateCursor cursor(pattern);
    do
        all.emplace_back(cursor.text());
    while (cursor.next());
    return all;
}

TEST(TemplateLevelsTest, LevelsMakeTheTemplatesCandidatesInItsOrder)
{
    // The blank line counts as an empty word, so this list has four words.
    const NameList words = NameList::FromText("rock\nTree/Top\n\nx");
    const NameList one = NameList::FromText("only");
    struct Case {
        const char *text;
        const char *levels;  // kind and size of each level: B bytes, W words, N numbers
    };
    // Digits that run through all of 0 to 9 become byte levels, and digits that never change
    // become fixed text: {1000..1999} is a fixed 1 and three levels of ten. {100..299} keeps its
    // first digit as a level of two numbers. Ranges of changing width ({8..11}) or off the tens
    // ({05..12}) stay one level of numbers, and placeholders with one value leave no level.
    const Case cases[] = {
        {"t/{0000..9999}.dds", "B10 B10 B10 B10"},
        {"{100..299}", "N2 B10 B10"},
        {"{1000..1999}_", "B10 B10 B10"},
        {"{299..100}", "N2 B10 B10"},
        {"{99..00}", "B10 B10"},
        {"{0..99}", "N100"},
        {"{8..11}", "N4"},
        {"{05..12}", "N8"},
        {"{10..19}", "B10"},
        {"{a..a}{words2}{7..7}", ""},
        {"{a..c}", "B3"},
        {"{c..a}{words}", "B3 W4"},
        {"{words}{{}}{a..b}", "W4 B2"},
        {"plain", ""},
        {"{0..0}{0..1}", "N2"},
    };
    for (const Case &c : cases) {
        const NameTemplate pattern = NameTemplate::Parse(c.text, {&words, &one});
        std::vector<std::shared_ptr<const MappedWords>> shared;
        const TemplateLevels plan(pattern, TemplateLevels::Identity(), shared);
        std::string shape;
        for (const TemplateLevel &level : plan.levels()) {
            shape += shape.empty() ? "" : " ";
            // The letter is picked by the enumerator's value, so this needs Kind to run Bytes,
            // Words, Numbers from 0.
            shape += "BWN"[static_cast<int>(level.kind)] + std::to_string(level.size);
        }
        EXPECT_EQ(shape, c.levels) << c.text;
        std::vector<std::string> made;
        ExpandLevels(plan, 0, plan.head(), made);
        EXPECT_EQ(made, Expand(pattern)) << c.text;

        // Each form --variants tries is the candidate with each byte mapped.
        for (int form = 0; form < TemplateLevels::kVariantForms; ++form) {
            // This plan maps the bytes while it is built, whereas the expected texts are mapped
            // after they are whole. Unlike ForEachVariant, it still makes a form that equals
            // another one.
            const TemplateLevels mapped(pattern, TemplateLevels::VariantMap(form), shared);
            std::vector<std::string> forms;
            ExpandLevels(mapped, 0, mapped.head(), forms);
            std::vector<std::string> expected = Expand(pattern);
            for (std::string &text : expected) {
                for (char &ch : text)
                    ch = static_cast<char>(VariantByte(form, static_cast<unsigned char>(ch)));
            }
            EXPECT_EQ(forms, expected) << c.text << " in form " << form;
        }
    }
}

// Equality takes in all three fields, so comparing two lists of hits also checks their order and
// the text handed out.
struct Hit {
    std::uint64_t index;
    std::string text;
    std::uint32_t hash;
    bool operator==(const Hit &) const = default;
};

// Lets googletest print the hits of a failed comparison readably.
std::ostream &operator<<(std::ostream &out, const Hit &hit)
{
    return out << hit.index << " \"" << hit.text << "\" " << hit.hash;
}

// The plain way: each candidate whole, each of its forms, hashed as the library would.
std::vector<Hit> PlainHits(const NameTemplate &pattern, const std::set<std::uint32_t> &targets, bool variants)
{
    std::vector<Hit> hits;
    std::string scratch[6];
    std::uint64_t index = 0;
    for (const std::string &candidate : Expand(pattern)) {
        const auto check = [&](std::string_view form) {
            // Going through c_str() cuts the text at its first NUL, as a library that takes C
            // strings does, while the recorded hit keeps the whole form.
            const std::uint32_t hash = fnv1a::Hash(std::string(form).c_str());
            if (targets.count(hash) != 0)
                hits.push_back({index, std::string(form), hash});
        };
        if (variants)
            ForEachVariant(candidate, scratch, check);
        else
            check(candidate);
        // The index counts candidates, not forms: two matching forms of one candidate are two hits
        // with the same index.
        ++index;
    }
    return hits;
}

// The search over [0, count) in calls of the given sizes, the last one repeated.
std::vector<Hit> SearchHits(const CandidateSearch &search, std::uint64_t count, const std::vector<std::uint64_t> &sizes)
{
    std::vector<Hit> hits;
    // One walker serves all the calls, so whatever it keeps from one call to the next is tried as
    // well.
    CandidateSearch::Walker walker(search);
    std::uint64_t first = 0;
    for (std::size_t call = 0; first < count; ++call) {
        // The last call is cut to what is left: 1000 candidates in calls of 334 are searched as
        // 334, 334 and 332.
        const std::uint64_t size = std::min(sizes[std::min(call, sizes.size() - 1)], count - first);
        walker.search(first, size, [&](std::uint64_t index, std::string_view text, std::uint32_t hash) {
            // Indices count from the start of the template, not from the start of the call.
            EXPECT_GE(index, first);
            EXPECT_LT(index, first + size);
            hits.push_back({index, std::string(text), hash});
        });
        first += size;
    }
    return hits;
}

std::vector<Kernel> Kernels()
{
    std::vector<Kernel> kernels{Kernel::Library, Kernel::Plain};
    // Asking first lets the tests run on a processor without AVX2, with one kernel fewer.
    if (CandidateSearch::Available(Kernel::Avx2))
        kernels.push_back(Kernel::Avx2);
    return kernels;
}

// Each kernel, the built-in ones with and without the last level taken off the targets.
std::vector<std::pair<Kernel, LastLevel>> Ways()
{
    // The library's kernel is tried one way and each built-in kernel two ways, which makes three
    // ways, or five with AVX2.
    std::vector<std::pair<Kernel, LastLevel>> ways{{Kernel::Library, LastLevel::Never}};
    for (const Kernel kernel : Kernels()) {
        if (kernel != Kernel::Library) {
            ways.emplace_back(kernel, LastLevel::Never);
            ways.emplace_back(kernel, LastLevel::Always);
        }
    }
    return ways;
}

const char *Name(Kernel kernel)
{
    return kernel == Kernel::Library ? "library" : kernel == Kernel::Plain ? "plain" : "AVX2";
}

// Targets: every candidate (or form) at a stride, and hashes nothing makes.
std::set<std::uint32_t> SomeTargets(const NameTemplate &pattern, bool variants, std::size_t stride)
{
    std::set<std::uint32_t> targets;
    // The fixed seed gives the same targets in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string scratch[6];
    std::size_t k = 0;
    for (const std::string &candidate : Expand(pattern)) {
        ForEachVariant(candidate, scratch, [&](std::string_view form) {
            // Without variants only the candidate itself counts, since k does not move when the
            // first test fails. Stride 37 takes forms 3, 40, 77 and so on; 3 % stride keeps the
            // start in reach of small strides, so stride 2 takes 1, 3, 5 and stride 1 takes all.
            if ((variants || form == candidate) && k++ % stride == 3 % stride)
                targets.insert(fnv1a::Hash(form));
        });
    }
    // A random value may happen to match a candidate. That does no harm, because the expected hits
    // are worked out from the same set.
    for (int i = 0; i < 300; ++i)
        targets.insert(static_cast<std::uint32_t>(random()));
    return targets;
}

TEST(CandidateSearchTest, EveryKernelFindsWhatPlainFnv1aFinds)
{
    const std::string longWord(700, 'w');
    // Seven words of very unlike lengths, from empty to 700 bytes, with both separators and
    // capitals, so that the variants differ from the word itself.
    const NameList words = NameList::FromText("rock\nTree\n\n" + longWord + "\nx/y\nA\\b\nlamp");
    const NameList letters = NameList::FromText("a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl\nm\nn\no\np\nq\nr\ns\nt");
    struct Case {
        const char *text;
        std::size_t stride;
    };
    const Case cases[] = {
        {"textures/{words}/{words2}_{000..199}.dds", 37},
        {"{a..z}{a..z}{a..z}.lua", 11},
        {"{a..z}{a..z}{a..z}", 11},            // the last placeholder last: no end to take off
        {"{words}", 2},                         // one level, long words
        {"{words}{words}{words}", 5},           // long words in every place
        {"{words2}{words}.x", 7},
        {"{0..69999}.bin", 997},                // one level longer than a piece of the search
        {"x{0000..9999}", 97},
        {"{a..a}{0..0}{words2}", 3},            // one-value placeholders
        {"{b..b}", 1},
        {"no placeholder", 1},
        {"{a..b}{c..d}{e..f}{g..h}{i..j}{k..l}{m..n}", 5},  // empty fixed texts throughout
        {"{0..12}{z..x}-{words}/{2..1}.{Z..A}", 13},
        {"{299..100}_{words2}", 17},
        {"{0..9}{0..9}{0..9}{0..1}", 3},        // a last level of two values
        {"pre/{words}", 2},
    };
    for (const Case &c : cases) {
        const NameTemplate pattern = NameTemplate::Parse(c.text, {&words, &letters});
        // Each template here has a count that fits in 64 bits, so the optional holds a value.
        const std::uint64_t count = *pattern.count();
        for (const bool variants : {false, true}) {
            const std::set<std::uint32_t> targets = SomeTargets(pattern, variants, c.stride);
            const std::vector<Hit> expected = PlainHits(pattern, targets, variants);
            // Without an expected hit, a search that finds nothing would pass.
            ASSERT_FALSE(expected.empty()) << c.text;
            for (const auto &[kernel, lastLevel] : Ways()) {
                const CandidateSearch search(pattern, std::vector<std::uint32_t>(targets.begin(), targets.end()),
                                             variants, kernel, lastLevel);
                // The search may settle on another kernel than the one asked for, so this makes
                // sure the intended one is being tried.
                EXPECT_EQ(search.kernel(), kernel);
                const auto label = [&] {
                    return std::string(c.text) + (variants ? " with variants" : "") + ", " + Name(kernel) +
                           (lastLevel == LastLevel::Always ? ", the last level taken off the targets" : "");
                };
                // The growing sizes add up to 2582 candidates, and calls of 987 follow. Calls thus
                // begin and end at many different places within the levels.
                EXPECT_EQ(SearchHits(search, count, {1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987}),
                          expected)
                    << label();
                // The library's way walks the candidates one by one: the cuts above are all it needs.
                if (kernel != Kernel::Library) {
                    // One call over everything, then at most three calls of about a third each.
                    EXPECT_EQ(SearchHits(search, count, {count}), expected) << label();
                    EXPECT_EQ(SearchHits(search, count, {count / 3 + 1}), expected) << label();
                }
            }
        }
    }
}

TEST(CandidateSearchTest, ATextWithANulIsHashedAsTheLibrarySeesIt)
{
    // The library stops at the NUL: all ten candidates have the hash of "a".
    const NameTemplate pattern = NameTemplate::Parse("a\0{0..9}"s, {});
    // Whichever kernel is asked for, the search has to fall back to the library's, because the
    // built-in ones would hash past the NUL.
    for (const Kernel kernel : Kernels()) {
        const CandidateSearch search(pattern, {fnv1a::Hash("a")}, false, kernel);
        EXPECT_EQ(search.kernel(), Kernel::Library);
        const std::vector<Hit> hits = SearchHits(search, 10, {4});
        ASSERT_EQ(hits.size(), 10u) << Name(kernel);
        // The text handed out is still the whole candidate, with the NUL and the digit behind it,
        // although its hash covers only the "a".
        EXPECT_EQ(hits[9], (Hit{9, "a\0"s "9", fnv1a::Hash("a")}));
    }
}

TEST(CandidateSearchTest, AHugeTemplateIsSearchedAnywhereInLittleMemory)
{
    // 10^18 candidates: any range of them is reached at once.
    const NameTemplate pattern = NameTemplate::Parse("{000000..999999}/{000000..999999}/{000000..999999}", {});
    const std::uint32_t target = fnv1a::Hash("123456/789012/345678");
    for (const Kernel kernel : Kernels()) {
        // With variants on, the digits have no case to change, so equal forms must not be reported
        // again: one hit is expected, not three.
        const CandidateSearch search(pattern, {target, 1u, 2u}, true, kernel);
        CandidateSearch::Walker walker(search);
        std::vector<Hit> hits;
        // Each placeholder takes six decimal digits of the index, so candidate 123456789012345678
        // reads 123456/789012/345678. The range covers the last placeholder from 345000 to 345999.
        walker.search(123456789012345000ull, 1000, [&](std::uint64_t index, std::string_view text, std::uint32_t hash) {
            hits.push_back({index, std::string(text), hash});
        });
        EXPECT_EQ(hits, (std::vector<Hit>{{123456789012345678ull, "123456/789012/345678", target}})) << Name(kernel);
    }
}

}  // namespace
}  // namespace brimvale
