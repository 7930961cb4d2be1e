// The window's own keys on Linux, the menu's key equivalents with Control for Command: Ctrl+M
// minimises and F11 switches full screen. (Ctrl+W and Ctrl+Q are with the close and save tests.)
#include <gtest/gtest.h>

#include <string>

#include "harness/app_test.h"
#include "harness/page_life.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

// Drives the real window through key presses and judges the outcome by what the desktop reports of
// it. Each test gets a started, active window from the fixture, presses a key, then waits up to
// kSettleTimeout for the window's state to follow. The full-screen test also compares geometry, so
// a state flag without the matching size fails.
std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

class WindowKeysTest : public AppTest {
  protected:
    // Empty when there is no window or it never became active, so callers must assert on the
    // result before dereferencing it. The page is served before the start because the
    // application's documents point at its URL.
    std::optional<WindowId> start_focused() {
        server_.serve("/", living_page());
        app_ = &start(documents_for(server_.url("/")));
        auto window = window_of(*app_);
        if (window && !activate(*window)) {
            // ASSERT_TRUE cannot be used here: it returns void, and this function returns a value.
            // The empty result stops the test at the caller's assertion.
            ADD_FAILURE() << "the window never became active";
            return std::nullopt;
        }
        return window;
    }

    // Not owned; null until start_focused() has started the application.
    AppProcess* app_ = nullptr;
};

TEST_F(WindowKeysTest, CtrlMMinimisesAndTheShortcutBringsTheWindowBack) {
    const auto window = start_focused();
    ASSERT_TRUE(window);
    ASSERT_TRUE(press_keys("ctrl+m").ok());
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.minimised(); }, kSettleTimeout);
    ASSERT_TRUE(view && view->minimised()) << describe(view);
    // No exit status yet means the process still runs: minimising must not end it.
    EXPECT_FALSE(app_->exit_status());

    // A minimised window is not on screen, so the activation shortcut shows it.
    ASSERT_TRUE(run_command({"xdotool", "key", "ctrl+shift+a"}).ok());
    view = wait_for_view(
        *window, [](const auto& v) { return v.on_screen() && v.active; }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen() && view->active) << describe(view);
}

TEST_F(WindowKeysTest, F11EntersAndLeavesFullScreen) {
    const auto window = start_focused();
    ASSERT_TRUE(window);
    // Taken before the first F11, as the geometry that leaving full screen has to bring back.
    const auto before = inner_geometry(*window);
    ASSERT_TRUE(before);

    ASSERT_TRUE(press_keys("F11").ok());
    auto view = wait_for_view(
        *window, [](const auto& v) { return v.fullscreen; }, kSettleTimeout);
    ASSERT_TRUE(view && view->fullscreen) << describe(view);
    // Polled apart from the state, since the new size may arrive after the flag.
    const auto full = poll_until(kSettleTimeout, [&]() -> std::optional<Geometry> {
        auto inner = inner_geometry(*window);
        if (inner && inner->width == 1920 && inner->height == 1080) return inner;
        return std::nullopt;
    });
    EXPECT_TRUE(full) << "full screen covers "
                      << to_string(inner_geometry(*window).value_or(Geometry{}));

    ASSERT_TRUE(press_keys("F11").ok());
    view = wait_for_view(
        *window, [](const auto& v) { return !v.fullscreen; }, kSettleTimeout);
    ASSERT_TRUE(view && !view->fullscreen) << describe(view);
    // Compares the whole geometry, so the old size at a different place does not count as back.
    const auto back = poll_until(kSettleTimeout, [&]() -> std::optional<Geometry> {
        auto inner = inner_geometry(*window);
        if (inner && *inner == *before) return inner;
        return std::nullopt;
    });
    EXPECT_TRUE(back) << "before " << to_string(*before) << ", after "
                      << to_string(inner_geometry(*window).value_or(Geometry{}));
}

}  // namespace
}  // namespace halvik::e2e
