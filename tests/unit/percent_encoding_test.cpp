#include "util/text/percent_encoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "util/text/utf8.h"

namespace halvik {
namespace {

using namespace std::string_view_literals;

TEST(PercentDecode, StrictRefusesWhatLenientKeeps) {
    struct Case {
        std::string_view text;
        std::optional<std::string_view> strict;
        std::string_view lenient;
    };
    const Case cases[] = {
        {"", "", ""},
        {"plain name.txt", "plain name.txt", "plain name.txt"},
        {"My%20Report.pdf", "My Report.pdf", "My Report.pdf"},
        {"%e6%8A%a5", "\xe6\x8a\xa5", "\xe6\x8a\xa5"},
        {"%00%ff%2F", "\0\xff/"sv, "\0\xff/"sv},
        {"100%25", "100%", "100%"},
        {"100%", std::nullopt, "100%"},
        {"%4", std::nullopt, "%4"},
        {"%zz%41", std::nullopt, "%zzA"},
        {"%%41", std::nullopt, "%A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto strict = percent_decode(c.text);
        EXPECT_EQ(strict, c.strict);
        EXPECT_EQ(percent_decode_lenient(c.text), c.lenient);
    }
}

TEST(Utf8, InvalidPartsBecomeOneReplacementEach) {
    constexpr std::string_view kFffd = "\xEF\xBF\xBD";
    struct Case {
        std::string_view bytes;
        bool valid;
        std::string replaced;
    };
    const Case cases[] = {
        {"", true, ""},
        {"r\xC3\xA9sum\xC3\xA9", true, "r\xC3\xA9sum\xC3\xA9"},
        {"\xF0\x9F\x93\x84.pdf", true, "\xF0\x9F\x93\x84.pdf"},
        {"bad\xFF.txt", false, "bad" + std::string(kFffd) + ".txt"},
        // A sequence cut short is one maximal part; the byte that cut it starts afresh.
        {"\xE6\x8A.", false, std::string(kFffd) + "."},
        {"\xF0\x9F\x93", false, std::string(kFffd)},
        // Overlong forms and surrogates are ill-formed at their second byte.
        {"\xC0\xAF", false, std::string(kFffd) + std::string(kFffd)},
        {"\xED\xA0\x80", false, std::string(kFffd) + std::string(kFffd) + std::string(kFffd)},
        {"\xF4\x90\x80\x80", false,
         std::string(kFffd) + std::string(kFffd) + std::string(kFffd) + std::string(kFffd)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(replace_invalid_utf8(c.bytes), c.replaced);
    }
}

}  // namespace
}  // namespace halvik
