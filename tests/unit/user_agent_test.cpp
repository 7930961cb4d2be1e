/*
 * Checks which user agent strings check_user_agent accepts and the exact reason it gives for the
 * others. Accepted texts must convert to true; refused ones are compared with whole sentences, so
 * a change of wording or of a reported position breaks the table. Both tables run in a loop
 * through the same call. A last case feeds it nesting deep enough to exhaust the stack of a reader
 * that calls itself once per level.
 */
#include "util/web/user_agent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace halvik {
namespace {

TEST(UserAgent, WhatAWebViewSendsAsItIsGiven) {
    const std::vector<std::string> sendable{
        "Board",
        "Board/1.0",
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/108.0.0.0 Safari/537.36",
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like "
        "Gecko) Version/16.1 Safari/605.1.15",
        "a!#$%&'*+-.^_`|~z/1",
        "Board/1.0   Extra/2",  // several spaces between parts
        "Board (nested (comment) \\) escaped)",
        "Board ()",
        "Board (caf\xC3\xA9)",  // U+00E9 inside a comment: one byte of a header
    };
    for (const std::string& text : sendable) {
        const Status valid = check_user_agent(text);
        EXPECT_TRUE(valid) << text << ": " << valid.error();
    }
}

// The reason for a character where neither a product nor a comment may have it.
std::string misplaced(const std::string& character, int position) {
    // The position counts characters from 1, not bytes: in "Café/1" the é takes two bytes but is
    // reported as one character at 4.
    return "\"" + character + "\" at character " + std::to_string(position) +
           " cannot stand there: a user agent is products such as Name/1.0 (ASCII letters, "
           "digits and !#$%&'*+-.^_`|~) and (comments), separated by spaces";
}

TEST(UserAgent, WhatAWebViewWouldQuietlyReplaceIsRefusedWithItsReason) {
    struct Case {
        std::string text;
        std::string error;
    };
    // Several texts differ only in where a character stands: a space is misplaced at the start but
    // has its own message at the end, and the second slash of "Board/1.0/2" is refused at 10. The
    // text with a NUL is built with an explicit length of 7, since a plain literal would end at
    // the NUL and test just "Board".
    const std::vector<Case> cases{
        {"", "it is empty"},
        {"UA\r\nX-Injected: yes",
         "it holds a line break at character 3: a user agent is one header line, and what "
         "follows a break would be sent as headers of its own"},
        {"UA\nX: y",
         "it holds a line break at character 3: a user agent is one header line, and what "
         "follows a break would be sent as headers of its own"},
        {"Board\t(x)", "it holds the control character U+0009 at character 6"},
        {std::string("Board\0x", 7), "it holds the control character U+0000 at character 6"},
        {"Board (\xC2\x85)", "it holds the control character U+0085 at character 8"},
        {"Board\x7F", "it holds the control character U+007F at character 6"},
        {"Board \xFF", "it is not UTF-8 text"},
        {"Board; build 7", misplaced(";", 6)},
        {" Board", misplaced(" ", 1)},
        {"(comment) Board", misplaced("(", 1)},
        {"Board ", "it ends with a space"},
        {"Board/", "a version must follow the last \"/\", as in Name/1.0"},
        {"Board/1.0/2", misplaced("/", 10)},
        {"Caf\xC3\xA9/1", misplaced("\xC3\xA9", 4)},
        {"Board (open", "the comment opened at character 7 is not closed"},
        {"Board (a (b)", "the comment opened at character 7 is not closed"},
        {"Board (x)y", misplaced("y", 10)},
        {"Board (\xE9\xBB\x92)",
         "\"\xE9\xBB\x92\" (U+9ED2) at character 8 cannot be sent in a header: beyond ASCII "
         "only U+00A0 to U+00FF can, and only inside a comment"},
        {"Board (\\\xF0\x9F\x98\x80)",
         "\"\xF0\x9F\x98\x80\" (U+01F600) at character 9 cannot be sent in a header: beyond "
         "ASCII only U+00A0 to U+00FF can, and only inside a comment"},
    };
    // An accepted text ends the test, as there is no reason to compare. PrintToString keeps
    // control characters and broken UTF-8 readable in the failure message.
    for (const Case& c : cases) {
        const Status valid = check_user_agent(c.text);
        ASSERT_FALSE(valid) << testing::PrintToString(c.text);
        EXPECT_EQ(valid.error(), c.error) << testing::PrintToString(c.text);
    }
}

TEST(UserAgent, DeeplyNestedCommentsAreReadWithoutRecursion) {
    // With one closing bracket too few, the comment left open is the outermost, at character 7
    // right after "Board ".
    const std::size_t depth = 200000;
    const std::string open = "Board " + std::string(depth, '(');
    EXPECT_TRUE(check_user_agent(open + std::string(depth, ')')));
    EXPECT_EQ(check_user_agent(open + std::string(depth - 1, ')')).error(),
              "the comment opened at character 7 is not closed");
}

}  // namespace
}  // namespace halvik
