// The application has one window: whatever a page does to get another one with real input
// (window.open, a link or a form aimed at a new window) creates no second window, and window.open
// gives the page nothing to script.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/app_windows.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/pointer.h"
#include "harness/poll.h"
#include "harness/url_recorder.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

// How long a second window gets to appear after the page has acted. A window the engine
// creates is on screen well within this; nothing here depends on it being shorter.
constexpr std::chrono::milliseconds kSecondWindowGrace = 3s;

// Where the page puts the one thing to click, in CSS pixels.
constexpr ScreenPoint kTargetCentre{190, 90};
constexpr std::string_view kTargetStyle =
    "<style>body { margin: 0 } .target { position: absolute; left: 40px; top: 40px; width: "
    "300px; height: 100px; display: block; font-size: 30px }</style>";

struct PopUpCase {
    const char* label;
    const char* body;  // the page's body, with one element of class "target"
    const char* sign;  // the report that shows the page has acted
};

void PrintTo(const PopUpCase& c, std::ostream* out) {
    *out << c.label;
}

class NewWindowTest : public AppTest, public ::testing::WithParamInterface<PopUpCase> {};

INSTANTIATE_TEST_SUITE_P(
    Requests, NewWindowTest,
    ::testing::Values(
        // The page's own window.open, whatever the page scripts do around it.
        PopUpCase{"window_open_with_address",
                  "<button class=\"target\" onclick=\"var opened = window.open('/target'); "
                  "report('opened', { isNull: opened === null })\">open</button>",
                  "opened"},
        PopUpCase{"window_open_blank",
                  "<button class=\"target\" onclick=\"var opened = window.open(); "
                  "report('opened', { isNull: opened === null })\">open</button>",
                  "opened"},
        PopUpCase{"window_open_named",
                  "<button class=\"target\" onclick=\"var opened = window.open('', 'side'); "
                  "report('opened', { isNull: opened === null })\">open</button>",
                  "opened"},
        // A link for a new window may replace the page instead; only a second window is wrong.
        PopUpCase{"link_target_blank",
                  "<a class=\"target\" href=\"/target\" target=\"_blank\">a link</a>", "arrived"},
        PopUpCase{"form_target_blank",
                  "<form action=\"/target\" target=\"_blank\" "
                  "onsubmit=\"report('submitted', {})\">"
                  "<button class=\"target\">send</button></form>",
                  "submitted"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(NewWindowTest, CreatesNoSecondWindow) {
    const PopUpCase& popup = GetParam();
    // Addresses the page scripts hand to the default browser end up here, not in a browser.
    UrlRecorder browser(home_);
    server_.serve("/", html_page(std::string(kTargetStyle) + fixture_script("post_report.js"),
                                 std::string(popup.body) +
                                     "<script>window.addEventListener('load', function () { "
                                     "report('ready'); });</script>"));
    server_.serve("/target", html_page(fixture_script("post_report.js"),
                                       "<p>target</p><script>report('arrived');</script>"));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(server_.wait_for_report("ready", kStartupTimeout)) << "the page never loaded";
    ASSERT_TRUE(poll_until(kSettleTimeout, [&] {
        return working_windows_of(app.pid()).size() == 1;
    })) << to_string(top_levels_of(app.pid()));

    const auto at = page_point(*window, kTargetCentre.x, kTargetCentre.y);
    ASSERT_TRUE(at);
    ASSERT_TRUE(click_button_at(*at).ok());
    const auto sign = server_.wait_for_report(popup.sign, kSettleTimeout);
    ASSERT_TRUE(sign) << "the page never reported \"" << popup.sign << "\"";
    if (std::string_view(popup.sign) == "opened") {
        EXPECT_TRUE(sign->value("isNull", false)) << "window.open gave the page a window";
    }

    const bool second_window =
        poll_until(kSecondWindowGrace, [&] { return working_windows_of(app.pid()).size() > 1; });
    EXPECT_FALSE(second_window) << to_string(top_levels_of(app.pid()));
    EXPECT_FALSE(app.exit_status());
}

}  // namespace
}  // namespace halvik::e2e
