// The unknown-name form, written for an entry that no line names and read back by pack from the
// file extracted under it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "unknown_name.h"

namespace brimvale {
namespace {

TEST(UnknownNameTest, WritesTheFolderAndAllEightDigitsAndReadsThemBack)
{
    const std::pair<std::uint32_t, const char *> cases[] = {
        {0u, "__Unknown/00000000"},
        {0x0F11350Du, "__Unknown/0F11350D"},
        {0xABCDEF01u, "__Unknown/ABCDEF01"},
        {0xFFFFFFFFu, "__Unknown/FFFFFFFF"},
    };
    for (const auto &[hash, name] : cases) {
        EXPECT_EQ(UnknownName(hash), name);
        EXPECT_EQ(ParseUnknownName(name), hash) << name;
        EXPECT_EQ(ParseUnknownName(kUnknownFolder, UnknownName(hash).substr(kUnknownFolder.size() + 1)), hash);
    }
}

TEST(UnknownNameTest, ReadsOnlyTheFolderAndEightHexDigitsOfEitherCase)
{
    const std::pair<const char *, std::optional<std::uint32_t>> cases[] = {
        {"__Unknown/0000beef", 0xBEEFu},        // lowered by some tool on the way
        {"__Unknown/AbCdEf01", 0xABCDEF01u},
        {"__Unknown/NOTAHASH", std::nullopt},    // hashed as the path it is
        {"__Unknown/0000BEEG", std::nullopt},
        {"__Unknown/+000BEEF", std::nullopt},
        {"__Unknown/ 000BEEF", std::nullopt},
        {"__Unknown/000BEEF", std::nullopt},     // seven digits
        {"__Unknown/00000BEEF", std::nullopt},   // nine
        {"__Unknown/", std::nullopt},
        {"__Unknown/0000BEEF/x", std::nullopt},  // deeper than the folder
        {"__Unknown/0000BEEF/", std::nullopt},
        {"__unknown/0000BEEF", std::nullopt},    // the folder exactly
        {"Unknown/0000BEEF", std::nullopt},
        {"x/__Unknown/0000BEEF", std::nullopt},
        {"/__Unknown/0000BEEF", std::nullopt},
        {"__Unknown\\0000BEEF", std::nullopt},   // one part, whatever its backslash
        {"__Unknown", std::nullopt},
        {"0000BEEF", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto &[name, hash] : cases)
        EXPECT_EQ(ParseUnknownName(name), hash) << name;
    EXPECT_EQ(ParseUnknownName(std::string_view("__Unknown\0", 10), "0000BEEF"), std::nullopt);
    EXPECT_EQ(ParseUnknownName("__Unknown", std::string_view("0000BEE\0", 8)), std::nullopt);
}

}  // namespace
}  // namespace brimvale
