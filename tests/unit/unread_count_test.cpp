#include "util/text/unread_count.h"

#include <gtest/gtest.h>

#include <optional>

namespace halvik {
namespace {

TEST(UnreadCount, ReadFromTheStartOfTheTitle) {
    const struct {
        const char* title;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"(3) Inbox", 3},
        {"[12] Chat", 12},
        {"(0) Inbox", 0},
        {"(99+) Mail", 99},
        {"(7)", 7},
        {"  (5) Leading spaces", 5},
        {"(123456789) Nine digits", 123456789},
        {"(0042) Zeros in front", 42},
        {"Inbox", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Inbox (3)", std::nullopt},
        {"() Inbox", std::nullopt},
        {"(3 Inbox", std::nullopt},
        {"(3] Inbox", std::nullopt},
        {"[3) Inbox", std::nullopt},
        {"(3)Inbox", std::nullopt},
        {"(1234567890) Ten digits", std::nullopt},
        {"(-3) Inbox", std::nullopt},
        {"(3.5) Inbox", std::nullopt},
        {"(+3) Inbox", std::nullopt},
        {"(3++) Inbox", std::nullopt},
        {"(x) Inbox", std::nullopt},
        {"\xef\xbc\x88"
         "3\xef\xbc\x89 full-width brackets",
         std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(unread_count_in_title(c.title), c.expected) << c.title;
}

}  // namespace
}  // namespace halvik
