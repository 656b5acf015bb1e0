#include "hash_probe.h"

#include <string>
#include <vector>

#include "fnv1a.h"
#include "name_hash.h"

namespace brimvale {

namespace {

// The probe texts: fixed, so that every run of every build checks the same ones.
std::vector<std::string> ProbeTexts()
{
    std::vector<std::string> texts{std::string()};
    std::string every;
    for (int byte = 1; byte <= 255; ++byte) {
        texts.emplace_back(1, static_cast<char>(byte));
        every += static_cast<char>(byte);
    }
    texts.push_back(every);
    texts.push_back("Textures\\Common/Stone_01.DDS");
    // Long texts of mixed bytes, none of them NUL: past any fixed buffer a library might keep.
    std::uint32_t seed = 12345;
    for (const std::size_t length : {255u, 256u, 1000u, 4097u, 65536u, 300000u}) {
        std::string text(length, '\0');
        for (char &c : text) {
            seed = seed * 1103515245u + 12345u;
            c = static_cast<char>(1 + (seed >> 16) % 255);
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

}  // namespace

bool HashAgreesWithFnv1a(HashFunction hash)
{
    for (const std::string &text : ProbeTexts()) {
        if (hash(text.c_str()) != fnv1a::Hash(text))
            return false;
    }
    return true;
}

bool LibraryHashIsFnv1a()
{
    static const bool agrees = HashAgreesWithFnv1a([](const char *name) { return HashName(name); });
    return agrees;
}

}  // namespace brimvale
