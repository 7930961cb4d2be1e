#include "shell/default_menu.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace halvik::shell {
namespace {

// The keys a window answers before its page sees them: exactly their combinations, whatever
// else the page's own keys are.
TEST(WindowKeys, AKeyPressIsAWindowKeyOnlyWithExactlyItsModifiers) {
    const auto keys = linux_window_keys(default_menu("Vorn", "Vorn"));
    struct Case {
        KeyPress press;
        std::optional<MenuAction> action;
    };
    const Case cases[] = {
        {{"w", true}, MenuAction::CloseWindow},
        {{"q", true}, MenuAction::Quit},
        {{"m", true}, MenuAction::Minimize},
        {{"F11"}, MenuAction::ToggleFullScreen},
        {{"w", true, true}, std::nullopt},
        {{"w", true, false, true}, std::nullopt},
        {{"w", true, false, false, true}, std::nullopt},
        {{"w"}, std::nullopt},
        {{"F11", true}, std::nullopt},
        {{"z", true}, std::nullopt},  // undo stays the page's
        {{"h", true}, std::nullopt},
        {{"W", true}, std::nullopt},  // the backend takes Shift's case off
        {{"", true}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window_key_action(keys, c.press), c.action)
            << c.press.keysym << (c.press.control ? " control" : "")
            << (c.press.shift ? " shift" : "") << (c.press.alt ? " alt" : "")
            << (c.press.other_modifiers ? " super" : "");
    }
}

}  // namespace
}  // namespace halvik::shell
