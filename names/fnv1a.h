// The program's own FNV-1a, the algorithm of our hash library, for the bulk searches that may
// stand in for the library once it has been checked to agree (see hash_probe.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace brimvale::fnv1a {

inline constexpr std::uint32_t kOffsetBasis = 0x811C9DC5u;
inline constexpr std::uint32_t kPrime = 0x01000193u;
// kPrime * kPrimeInverse == 1 modulo 2^32: a step can be taken back.
inline constexpr std::uint32_t kPrimeInverse = 0x359C449Bu;
static_assert(static_cast<std::uint32_t>(kPrime * kPrimeInverse) == 1u);

// One byte more: the state after `byte`, from the state before it.
constexpr std::uint32_t Step(std::uint32_t state, unsigned char byte)
{
    return (state ^ byte) * kPrime;
}

// The state after `text`, from the state before it.
constexpr std::uint32_t Extend(std::uint32_t state, std::string_view text)
{
    for (const char c : text)
        state = Step(state, static_cast<unsigned char>(c));
    return state;
}

// The hash of `text`, every byte counted (a NUL too, unlike a C caller of the library).
constexpr std::uint32_t Hash(std::string_view text)
{
    return Extend(kOffsetBasis, text);
}

// The state that must come before `text` for the state after it to be `state`: Extend undone.
// For each state after there is exactly one state before.
constexpr std::uint32_t Undo(std::uint32_t state, std::string_view text)
{
    for (std::size_t i = text.size(); i-- > 0;)
        state = (state * kPrimeInverse) ^ static_cast<unsigned char>(text[i]);
    return state;
}

}  // namespace brimvale::fnv1a
