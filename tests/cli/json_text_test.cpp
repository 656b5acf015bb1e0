#include <gtest/gtest.h>

#include "json_text.h"

namespace brimvale::cli {
namespace {

TEST(JsonTextTest, EveryNameBecomesAValidJsonString)
{
    const std::pair<std::string, std::string> cases[] = {
        {"textures/a.dds", "\"textures/a.dds\""},
        {"", "\"\""},
        {"say \"hi\"\\now", "\"say \\\"hi\\\"\\\\now\""},
        {"tab\there\r\n", "\"tab\\there\\r\\n\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001F\\u007F\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae\""},  // UTF-8 passes
        {"\xe0\xe1 \xff", "\"\\u00E0\\u00E1 \\u00FF\""},       // 8-bit bytes that are no UTF-8
        {"\xc3", "\"\\u00C3\""},                               // a sequence cut short
        {"\xed\xa0\x80", "\"\\u00ED\\u00A0\\u0080\""},         // a surrogate is no character
        {"\xc0\xaf", "\"\\u00C0\\u00AF\""},                    // an overlong form neither
    };
    for (const auto &[text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << text;
}

}  // namespace
}  // namespace brimvale::cli
