/*
 * Checks two decisions for a start at login: which value marks such a start, and whether the
 * window is then hidden, shown or left waiting.
 */
#include "util/desktop/login_start.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvik {
namespace {

TEST(LoginStart, OnlyTheAutostartEntrysValueMarksALoginStart) {
    EXPECT_TRUE(is_login_start("1"));
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce.
    for (const char* value : {static_cast<const char*>(nullptr), "", "0", "yes", "1 "}) {
        EXPECT_FALSE(is_login_start(value)) << (value ? value : "(unset)");
    }
}

TEST(LoginStart, TheWindowStaysHiddenOnlyWhereSomethingCanBringItBack) {
    struct Case {
        const char* label;
        WaysBack ways;
        bool time_left;
        LoginWindow window;
    };
    using enum LoginWindow;
    // Time matters only when a panel may still come and no way back exists yet: Wait turns into
    // Show once time_left is false. An existing way back gives Hide even then.
    const std::vector<Case> cases{
        {"a panel has the tray item", {.tray_item = true}, true, Hide},
        {"an old-style tray is there", {.old_style_tray = true}, true, Hide},
        {"the shortcut is bound", {.shortcut = true}, true, Hide},
        {"the shortcut is bound, a panel may still come",
         {.shortcut = true, .may_come = true},
         true,
         Hide},
        {"a way that came late still counts", {.tray_item = true}, false, Hide},
        {"a panel may still come", {.may_come = true}, true, Wait},
        {"no panel came in time", {.may_come = true}, false, Show},
        {"no tray and no shortcut", {}, true, Show},
        {"no tray and no shortcut, at the end", {}, false, Show},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(window_at_login(c.ways, c.time_left), c.window) << c.label;
    }
}

}  // namespace
}  // namespace halvik
