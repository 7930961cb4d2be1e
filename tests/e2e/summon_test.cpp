// Summoning and dismissing the main window: the global activation shortcut hides the window when
// it is on screen and brings it back with focus when it is not, whichever application is in
// front; a close request only takes the window off the screen, with the page kept alive.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/other_x_client.h"
#include "harness/page_life.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

// The refusal test reads what follows this text as the cause, so the trailing space belongs to it.
constexpr std::string_view kShortcutFailure = "Error registering global evoke shortcuts!: ";

// Being on screen is not enough here: a window behind another application's window is on screen
// but not active.
bool on_screen_and_active(const WindowView& view) {
    return view.on_screen() && view.active;
}
bool withdrawn(const WindowView& view) {
    return view.withdrawn();
}

// Takes an optional because reading the window can yield nothing, and the failure messages must
// still print in that case.
std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

// Presses a combination the way a user's keyboard does, wherever the focus is.
CommandResult press(const std::string& combination) {
    // No window is named, so xdotool injects the keys into the display's input, where a global key
    // grab can catch them.
    return run_command({"xdotool", "key", combination});
}

// Shared by the summon, refusal and close tests. Tests that use app_ call start_with_shortcut
// first.
class SummonTest : public AppTest {
  protected:
    // Starts the application on the living page with `shortcut` as its activation shortcut and
    // waits until its window is on screen.
    std::optional<WindowId> start_with_shortcut(const std::string& shortcut) {
        // The page and the shortcut are both set before start(), because the application fetches
        // the one and registers the other as it starts.
        server_.serve("/", living_page());
        Documents documents = documents_for(server_.url("/"));
        documents.window()["activation_shortcut"] = shortcut;
        app_ = &start(documents);
        auto window = window_of(*app_);
        if (!window) return std::nullopt;
        // Waiting for focus as well as visibility gives the tests a known starting state, in which
        // the next shortcut press has to hide the window. The returned view is tested again, so
        // one that does not meet the condition counts as a failed start.
        const auto view = wait_for_view(*window, on_screen_and_active, kStartupTimeout);
        if (!view || !on_screen_and_active(*view)) {
            // The ASSERT macros return void and cannot be used in a function with a result, so
            // this records the failure and the caller's ASSERT_TRUE(window) ends the test.
            ADD_FAILURE() << "the started window is " << describe(view);
            return std::nullopt;
        }
        return window;
    }

    std::filesystem::path helper_log(const std::string& name) {
        return home_.root() / "logs" / name;
    }

    // Null until start_with_shortcut runs; the refusal test calls start() itself and leaves it
    // null.
    AppProcess* app_ = nullptr;
};

// Both spellings must name the same combination: the application is configured with one, while the
// test grabs and presses the other.
struct NotationCase {
    const char* label;
    const char* shortcut;  // the configured text
    const char* keys;      // the same combination in xdotool's names
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of its
// type.
void PrintTo(const NotationCase& c, std::ostream* out) {
    *out << c.label;
}

class ShortcutNotationTest : public SummonTest,
                             public ::testing::WithParamInterface<NotationCase> {};

// The labels become the last part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Notations, ShortcutNotationTest,
    ::testing::Values(NotationCase{"packaged", "CmdOrControl+Shift+A", "ctrl+shift+a"},
                      // Names are read without regard to case.
                      NotationCase{"lower_case", "cmdorcontrol+shift+a", "ctrl+shift+a"},
                      NotationCase{"other_order_and_spelling", "SHIFT+Ctrl+a", "ctrl+shift+a"},
                      // Another combination altogether: nothing about Ctrl+Shift+A is built in.
                      NotationCase{"other_combination", "Alt+CommandOrCtrl+K", "ctrl+alt+k"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(ShortcutNotationTest, ShortcutHidesAndShowsWithFocus) {
    const NotationCase& notation = GetParam();
    const auto window = start_with_shortcut(notation.shortcut);
    ASSERT_TRUE(window);

    // The application holds exactly this combination on the whole display.
    OtherKeyGrab other(notation.keys, helper_log("grab"));
    // X lets only one client grab a given combination on a window, so a refusal shows that it is
    // already taken.
    EXPECT_EQ(to_string(other.wait_outcome(kSettleTimeout)), "refused")
        << notation.keys << " should be held by the application";

    // The second round shows that hiding and showing leave the shortcut registered and the window
    // able to be toggled again.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // A successful press only means that xdotool ran; the window changes later, so each press
        // is followed by a wait before the next one toggles it again.
        ASSERT_TRUE(press(notation.keys).ok());
        auto view = wait_for_view(*window, withdrawn, kSettleTimeout);
        ASSERT_TRUE(view && withdrawn(*view)) << "after hiding: " << describe(view);

        ASSERT_TRUE(press(notation.keys).ok());
        view = wait_for_view(*window, on_screen_and_active, kSettleTimeout);
        ASSERT_TRUE(view && on_screen_and_active(*view)) << "after showing: " << describe(view);
    }
    EXPECT_FALSE(app_->exit_status());
}

TEST_F(SummonTest, ShortcutHidesWindowWhileAnotherApplicationIsInFront) {
    const auto window = start_with_shortcut("CmdOrControl+Shift+A");
    ASSERT_TRUE(window);
    OtherWindow other("another application", helper_log("other-window"));
    const auto other_id = other.wait_for_id(kSettleTimeout);
    ASSERT_TRUE(other_id) << "the other application showed no window";
    ASSERT_TRUE(activate(*other_id));
    auto view = view_of(*window);
    // Without this check the test could pass with the window still in front, which is the case the
    // notation test already covers.
    ASSERT_TRUE(view && view->on_screen() && !view->active) << describe(view);

    // On screen but not in front still counts as on screen: the shortcut dismisses it.
    ASSERT_TRUE(press("ctrl+shift+a").ok());
    view = wait_for_view(*window, withdrawn, kSettleTimeout);
    EXPECT_TRUE(view && withdrawn(*view)) << describe(view);

    ASSERT_TRUE(press("ctrl+shift+a").ok());
    view = wait_for_view(*window, on_screen_and_active, kSettleTimeout);
    EXPECT_TRUE(view && on_screen_and_active(*view)) << describe(view);
}

TEST_F(SummonTest, EmptyShortcutRegistersNothing) {
    const auto window = start_with_shortcut("");
    ASSERT_TRUE(window);

    // The packaged combination stays free for any other program.
    OtherKeyGrab other("ctrl+shift+a", helper_log("grab"));
    // Falling back to the packaged combination when the setting is empty would turn this outcome
    // into "refused".
    EXPECT_EQ(to_string(other.wait_outcome(kSettleTimeout)), "grabbed");
    EXPECT_FALSE(app_->exit_status()) << "the application ended: " << app_->stderr_text();
    EXPECT_EQ(app_->stderr_text().find("Error registering"), std::string::npos)
        << app_->stderr_text();
}

// Cases that leave out the last member get a null pointer and run with no competing program.
struct RefusalCase {
    const char* label;
    const char* shortcut;
    const char* held_by_other = nullptr;  // a combination another program grabs first
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.label;
}

class ShortcutRefusalTest : public SummonTest, public ::testing::WithParamInterface<RefusalCase> {};

// The first two cases are well-formed combinations that are already taken; the other three cannot
// be registered at all: an unknown key, no key, and two keys.
INSTANTIATE_TEST_SUITE_P(Refusals, ShortcutRefusalTest,
                         ::testing::Values(RefusalCase{"held_by_another_program",
                                                       "CmdOrControl+Shift+A", "ctrl+shift+a"},
                                           RefusalCase{"held_lower_case_notation",
                                                       "cmdorcontrol+shift+a", "ctrl+shift+a"},
                                           RefusalCase{"unknown_key",
                                                       "CmdOrControl+Shift+NoSuchKey"},
                                           RefusalCase{"modifiers_only", "CmdOrControl+Shift"},
                                           RefusalCase{"two_keys", "CmdOrControl+A+B"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(ShortcutRefusalTest, StartupStopsWithTheRegistrationError) {
    const RefusalCase& refusal = GetParam();
    // Declared outside the if block so that the other program's grab lasts through the
    // application's whole start.
    std::optional<OtherKeyGrab> other;
    if (refusal.held_by_other) {
        other.emplace(refusal.held_by_other, helper_log("grab"));
        // The grab must be confirmed before the application starts, or the application could take
        // the combination first.
        ASSERT_EQ(to_string(other->wait_outcome(kSettleTimeout)), "grabbed");
    }
    server_.serve("/", living_page());
    Documents documents = documents_for(server_.url("/"));
    documents.window()["activation_shortcut"] = refusal.shortcut;
    AppProcess& app = start(documents);

    // Standard error is read only after the exit, so the message has had its chance to be written.
    const auto exit = app.wait_exit(kStartupTimeout);
    ASSERT_TRUE(exit) << "the application kept running";
    EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
    const std::string errors = app.stderr_text();
    const auto at = errors.find(kShortcutFailure);
    ASSERT_NE(at, std::string::npos) << errors;
    // The test for position 0 comes first because at - 1 would wrap around there.
    EXPECT_TRUE(at == 0 || errors[at - 1] == '\n') << "the message starts a line:\n" << errors;
    // The fixed message is followed by the shell's description of what went wrong.
    const auto line_end = errors.find('\n', at);
    // The prefix is 43 characters long, so with the message at 10 and the line ending at 60 the
    // cause is the 7 characters from 53. With no newline it runs to the end of the text.
    const std::string cause =
        errors.substr(at + kShortcutFailure.size(), line_end == std::string::npos
                                                        ? std::string::npos
                                                        : line_end - at - kShortcutFailure.size());
    EXPECT_FALSE(cause.empty()) << errors;
}

struct CloseCase {
    const char* label;
    bool through_window_manager;  // else Ctrl+W in the window
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.label;
}

class CloseRequestTest : public SummonTest, public ::testing::WithParamInterface<CloseCase> {};

INSTANTIATE_TEST_SUITE_P(Ways, CloseRequestTest,
                         ::testing::Values(CloseCase{"window_manager_close", true},
                                           CloseCase{"ctrl_w", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(CloseRequestTest, CloseHidesWindowAndShortcutBringsBackTheSamePage) {
    const auto window = start_with_shortcut("CmdOrControl+Shift+A");
    ASSERT_TRUE(window);
    const auto first = wait_for_life(server_, "", 0, kStartupTimeout);
    ASSERT_TRUE(first) << "the page never reported";

    if (GetParam().through_window_manager) {
        const auto closed = close_through_window_manager(*window);
        ASSERT_TRUE(closed.ok()) << closed.err;
    } else {
        // Ctrl+W is handled by the window itself rather than through a global grab, so the window
        // needs the focus first.
        ASSERT_TRUE(activate(*window));
        ASSERT_TRUE(press_keys("ctrl+w").ok());
    }
    auto view = wait_for_view(*window, withdrawn, kSettleTimeout);
    ASSERT_TRUE(view && withdrawn(*view)) << "after the close request: " << describe(view);
    ASSERT_FALSE(app_->exit_status()) << "closing the window ended the application";

    // Taken while the window is hidden, so the later wait needs the count to move past this value.
    // back() is valid because the page has already reported once.
    const int before = page_lives(server_).back().count;
    ASSERT_TRUE(press("ctrl+shift+a").ok());
    view = wait_for_view(*window, on_screen_and_active, kSettleTimeout);
    ASSERT_TRUE(view && on_screen_and_active(*view)) << "after the shortcut: " << describe(view);

    // The same document carries on counting: it was neither reloaded nor built again.
    const auto later = wait_for_life(server_, first->token, before, kSettleTimeout);
    EXPECT_TRUE(later) << "the page stopped counting after the window came back";
    const auto lives = page_lives(server_);
    // A reload or a rebuilt page would show up as a second life beside the first.
    EXPECT_EQ(lives.size(), 1u) << "the page started over " << lives.size() - 1 << " time(s)";
    // Exactly one visible window means the shortcut brought back the old one without opening
    // another beside it.
    EXPECT_EQ(visible_windows_of(app_->pid()).size(), 1u);
}

}  // namespace
}  // namespace halvik::e2e
