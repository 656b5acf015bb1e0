// The kernels in AVX2 lanes: eight hashes to an instruction. Built for any x86 processor, with
// AVX2 enabled for these functions alone, and used only where the processor has it.
#include "search_kernels.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include "fnv1a.h"

// The attribute goes on each function that uses the intrinsics, so the rest of the program can
// still be built for processors without AVX2.
#define BRIMVALE_AVX2 __attribute__((target("avx2")))
#define BRIMVALE_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

namespace brimvale {

namespace {

// One FNV-1a step in eight lanes: xor, then multiply, keeping the low 32 bits as unsigned
// arithmetic does. Each byte must be zero-extended to its 32-bit lane, or the xor would touch the
// upper bits of the hash.
BRIMVALE_AVX2_INLINE __m256i Step8(__m256i h, __m256i bytes)
{
    return _mm256_mullo_epi32(_mm256_xor_si256(h, bytes), _mm256_set1_epi32(static_cast<int>(fnv1a::kPrime)));
}

// The lanes' bits of the filter, tested all at once: bit k is set when the filter may hold lane
// k's hash. The filter's words are fetched one by one: a gather instruction was no faster than
// the loads it stands for.
BRIMVALE_AVX2_INLINE std::uint32_t Maybe(__m256i h, const std::uint32_t *words, SearchFilter filter)
{
    // The same arithmetic as MayHold(): the low five bits of the shifted hash pick the bit within
    // a word.
    const __m256i bit = _mm256_and_si256(_mm256_srl_epi32(h, _mm_cvtsi32_si128(filter.shift)), _mm256_set1_epi32(31));
    const __m256i mask = _mm256_sllv_epi32(_mm256_set1_epi32(1), bit);
    const __m256i word = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(words));
    // A lane compares equal to zero when its bit is clear, so the mask collects the misses.
    // Inverting it gives the hits, and the 0xFF drops the upper bits that the inversion sets.
    const __m256i miss = _mm256_cmpeq_epi32(_mm256_and_si256(word, mask), _mm256_setzero_si256());
    return ~static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(miss))) & 0xFFu;
}

// Shifting by five more than the filter's shift gives the word's index at once. The vector shift
// yields 0 for counts of 32 and above, where a plain C++ shift would be undefined, so a filter of
// a single word works too.
BRIMVALE_AVX2_INLINE void FetchWords(__m256i h, SearchFilter filter, std::uint32_t *words)
{
    std::uint32_t at[8];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(at), _mm256_srl_epi32(h, _mm_cvtsi32_si128(filter.shift + 5)));
    for (int k = 0; k < 8; ++k)
        words[k] = filter.words[at[k]];
}

BRIMVALE_AVX2_INLINE std::uint32_t Maybe8(__m256i h, SearchFilter filter)
{
    std::uint32_t words[8];
    FetchWords(h, filter, words);
    return Maybe(h, words, filter);
}

// Lanes of `h0` land in bits 0 to 7 and those of `h1` in bits 8 to 15, the order in which Append()
// stores the hashes.
BRIMVALE_AVX2_INLINE std::uint32_t Maybe16(__m256i h0, __m256i h1, SearchFilter filter)
{
    std::uint32_t words[16];
    FetchWords(h0, filter, words);
    FetchWords(h1, filter, words + 8);
    return Maybe(h0, words, filter) | Maybe(h1, words + 8, filter) << 8;
}

// Stores the vectors to memory to pick out single lanes, which is why the callers come here only
// when some bit is set. `step` is the distance between the numbers of neighbouring lanes: the
// level's size when lanes are prefixes, 1 when they are values.
BRIMVALE_AVX2_INLINE void Append(std::uint32_t maybe, __m256i h0, __m256i h1, std::uint64_t firstIndex,
                                 std::uint64_t step, std::uint64_t j, std::vector<SearchPositive> &out)
{
    std::uint32_t h[kPrefixLanes];
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(h), h0);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(h + 8), h1);
    for (; maybe != 0; maybe &= maybe - 1) {
        const auto k = static_cast<std::uint64_t>(__builtin_ctz(maybe));
        out.push_back({firstIndex + k * step + j, h[k]});
    }
}

static_assert(kPrefixLanes == 16, "two vectors of eight lanes");

BRIMVALE_AVX2 void PrefixLanes(const std::uint32_t *states, std::size_t count, const TemplateLevel &last,
                               std::uint64_t firstIndex, SearchFilter filter, std::vector<SearchPositive> &out)
{
    std::uint32_t s[kPrefixLanes];
    for (std::size_t k = 0; k < kPrefixLanes; ++k)
        s[k] = states[k < count ? k : 0];
    // `count` is at most 16, so the shift stays in range; 16 gives 0xFFFF and every lane counts.
    const std::uint32_t used = (std::uint32_t{1} << count) - 1;
    const __m256i s0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s));
    const __m256i s1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s + 8));
    if (last.kind == TemplateLevel::Kind::Bytes) {
        for (std::uint64_t j = 0; j < last.size; ++j) {
            const __m256i b = _mm256_set1_epi32(last.bytes[static_cast<std::size_t>(j)]);
            const __m256i h0 = Step8(s0, b), h1 = Step8(s1, b);
            const std::uint32_t maybe = Maybe16(h0, h1, filter) & used;
            if (maybe != 0)
                Append(maybe, h0, h1, firstIndex, last.size, j, out);
        }
        return;
    }
    char number[24];
    for (std::uint64_t j = 0; j < last.size; ++j) {
        const char *text = number, *end = number;
        // Words are read where they lie, up to their NUL; numbers are written into the local
        // buffer first.
        if (last.kind == TemplateLevel::Kind::Words) {
            text = last.word(static_cast<std::size_t>(j));
            end = text + __builtin_strlen(text);
        } else {
            end = number + last.digits(j, number);
        }
        // Each value starts again from the prefixes' states, which therefore stay untouched.
        __m256i h0 = s0, h1 = s1;
        for (; text != end; ++text) {
            const __m256i b = _mm256_set1_epi32(static_cast<unsigned char>(*text));
            h0 = Step8(h0, b);
            h1 = Step8(h1, b);
        }
        const std::uint32_t maybe = Maybe16(h0, h1, filter) & used;
        if (maybe != 0)
            Append(maybe, h0, h1, firstIndex, last.size, j, out);
    }
}

BRIMVALE_AVX2 void ValueLanes(std::uint32_t state, const TemplateLevel &last, std::uint64_t from, std::uint64_t to,
                              std::uint64_t firstIndex, SearchFilter filter, std::vector<SearchPositive> &out)
{
    std::uint64_t j = from;
    if (last.kind == TemplateLevel::Kind::Bytes) {
        const __m256i s = _mm256_set1_epi32(static_cast<int>(state));
        // The bound keeps the eight-byte load inside `bytes`. For values 0 to 19, two rounds cover
        // 0 to 15, and the plain kernel gets 16 to 19, numbered from firstIndex + 16.
        for (; j + 8 <= to; j += 8) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(last.bytes.data() + j));
            const __m256i h = Step8(s, _mm256_cvtepu8_epi32(eight));
            const std::uint32_t maybe = Maybe8(h, filter);
            // Only the low eight bits can be set, so the second vector is never read from and `h`
            // merely fills its place. The offset of `j` is already in the first index.
            if (maybe != 0)
                Append(maybe, h, h, firstIndex + (j - from), 1, 0, out);
        }
    }
    // The rest, and words and numbers (each value of its own length): plain code.
    PlainKernels().valueLanes(state, last, j, to, firstIndex + (j - from), filter, out);
}

const SearchKernels kAvx2{PrefixLanes, ValueLanes};

}  // namespace

const SearchKernels *Avx2Kernels()
{
    // The processor is asked once, on the first call, and the answer is kept.
    static const bool available = __builtin_cpu_supports("avx2");
    return available ? &kAvx2 : nullptr;
}

}  // namespace brimvale

#else

namespace brimvale {

// Without x86 there are no such kernels; null leaves the caller with PlainKernels().
const SearchKernels *Avx2Kernels()
{
    return nullptr;
}

}  // namespace brimvale

#endif
