#include "util/text/window_title.h"

#include <gtest/gtest.h>

#include <string>

namespace halvik {
namespace {

TEST(WindowTitle, DropsControlsAndBidirectionalFormatting) {
    struct Case {
        std::string title;
        std::string shown;
    };
    const Case cases[] = {
        {"Board", "Board"},
        {"Plan B — “draft”", "Plan B — “draft”"},
        // Terminal escapes, bells, DEL and C1 controls (NEL, CSI).
        {"\x1b[31mRed\x1b[0m", "[31mRed[0m"},
        {"Ding\x07\x7f!", "Ding!"},
        {"a\xc2\x85"
         "b\xc2\x9b"
         "c",
         "abc"},
        {std::string("nul\0here", 8), "nulhere"},
        {"line\nbreak\ttab\rreturn", "linebreaktabreturn"},
        // An override reverses what follows it, up to the end of the name and beyond.
        {"Invoice \u202Egpj.exe", "Invoice gpj.exe"},
        {"\u202Dforced\u202C \u202Aembedded\u202B\u202C", "forced embedded"},
        {"\u2066isolated\u2069 \u2067rtl\u2069 \u2068first\u2069", "isolated rtl first"},
        {"\u2069\u202C unmatched", "unmatched"},
        // Right-to-left text and the marks that place it stay as they are.
        {"\u05e9\u05dc\u05d5\u05dd \u200Fworld\u200E \u061C",
         "\u05e9\u05dc\u05d5\u05dd \u200Fworld\u200E \u061C"},
        // What is dropped leaves no doubled or outer spaces.
        {"a \x1b b", "a b"},
        {"\u202E Title \x07", "Title"},
        {"  spaced   out  ", "spaced out"},
        // Nothing left: the window shows its own name instead.
        {"\x1b\u202E\u2066 \x07", ""},
        {"", ""},
        // Not UTF-8.
        {"bad \xff\xfe end", "bad \xEF\xBF\xBD\xEF\xBF\xBD end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(window_title(c.title), c.shown);
    }
}

}  // namespace
}  // namespace halvik
