#include "util/desktop/shortcut_trigger.h"

#include <gtest/gtest.h>

namespace halvik {
namespace {

TEST(ShortcutTrigger, WritesTheShortcutsFormAndTheReadableForm) {
    struct Case {
        const char* text;
        const char* trigger;
        const char* readable;
    };
    const Case cases[] = {
        {"CmdOrControl+Shift+A", "CTRL+SHIFT+a", "Ctrl+Shift+A"},
        {"Alt+Space", "ALT+space", "Alt+space"},
        {"Super+Shift+PageDown", "SHIFT+LOGO+Page_Down", "Shift+Super+Page_Down"},
        {"Ctrl+Alt+Num7", "CTRL+ALT+KP_7", "Ctrl+Alt+KP_7"},
        {"Control+=", "CTRL+equal", "Ctrl+equal"},
        {"F12", "F12", "F12"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_accelerator(c.text);
        ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.error();
        EXPECT_EQ(shortcuts_trigger(*parsed), c.trigger) << c.text;
        EXPECT_EQ(readable_shortcut(*parsed), c.readable) << c.text;
    }
}

}  // namespace
}  // namespace halvik
