/*
 * Checks decode_base64 against known texts and bytes, then against malformed input that must be
 * refused.
 */
#include "util/text/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace halvik {
namespace {

TEST(Base64, DecodesPaddedStandardText) {
    // The bytes 00 FF are given with a length of 2, because a string built from the bare literal
    // would end at the zero byte.
    const std::pair<const char*, std::string> cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"Zm9vYg==", "foob"},
        {"AP8=", std::string("\0\xff", 2)},
        {"+/+/", "\xfb\xff\xbf"},
    };
    for (const auto& [text, bytes] : cases) {
        std::vector<std::uint8_t> out;
        ASSERT_TRUE(decode_base64(text, out)) << text;
        EXPECT_EQ(std::string(out.begin(), out.end()), bytes) << text;
    }
}

TEST(Base64, RefusesAnythingElse) {
    for (const char* text : {"Zg", "Zg=", "Z===", "Zm9v\n", "Zm-_", "Zg==Zg==", "=Zg=", "Zm 9"}) {
        std::vector<std::uint8_t> out;
        EXPECT_FALSE(decode_base64(text, out)) << text;
    }
}

}  // namespace
}  // namespace halvik
