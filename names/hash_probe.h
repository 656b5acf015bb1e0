// Whether the hash library may be stood in for by the program's own FNV-1a: only when its GetHash
// gives FNV-1a's hash on every probe text.
#pragma once

#include <cstdint>

namespace brimvale {

using HashFunction = std::uint32_t (*)(const char *name);

// True when `hash` gives FNV-1a's value for each probe text: the empty text, every byte value
// 1-255 alone, all of them in one text, and long texts (up to 64 KiB and more) of mixed bytes,
// so that a library that folds case or separators, treats bytes above 127 as signed, stops at a
// length, or is another algorithm altogether is told apart.
bool HashAgreesWithFnv1a(HashFunction hash);

// HashAgreesWithFnv1a for the loaded library's GetHash, asked once per process.
bool LibraryHashIsFnv1a();

}  // namespace brimvale
