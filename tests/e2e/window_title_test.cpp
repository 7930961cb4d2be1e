// The window's name as the title bar, the task bar and the window switcher show it: the page's
// title, following every change, and the product name while the page has none (never the window
// manager's placeholder for an empty title).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

// Not the packaged name, so a name written into the program cannot pass.
constexpr std::string_view kProductName = "Sketch Pad";
constexpr std::string_view kRenamed = "Plan B — “draft”";

// Keys the page answers once it has loaded: t names the page `renamed`, e clears its title, n
// goes to the other page.
std::string keyed_page(std::string_view title, std::string_view next,
                       std::string_view renamed = kRenamed) {
    return html_page(std::string(title.empty() ? "" : "<title>" + std::string(title) + "</title>") +
                         beacon_report_script() +
                         fixture_script("window_title_keys.js",
                                        nlohmann::json{{"renamed", renamed}, {"next", next}}),
                     "<p>keys: t, e, n</p>");
}

struct TitleStep {
    const char* keys;  // nullptr: the state at the start
    std::string title;
    bool loads_page;  // the key opens the other page
};

// The properties the desktop reads the name from. WM_NAME falls back to another encoding for
// text outside Latin-1, so it is compared only for plain titles.
std::string window_title(const WindowId& window, const char* property) {
    const auto titles = read_window_properties(window).strings(property);
    return titles.size() == 1 ? titles.front() : "<" + std::to_string(titles.size()) + " values>";
}

class WindowTitleTest : public AppTest {};

TEST_F(WindowTitleTest, FollowsThePageTitleAndIsTheProductNameWithoutOne) {
    server_.serve("/", keyed_page("", "/titled"));
    server_.serve("/titled", keyed_page("Second page", "/"));
    Documents documents = documents_for(server_.url("/"));
    documents.shell["package"]["product_name"] = std::string(kProductName);

    AppProcess& app = start(documents);
    const auto window = window_of(app);
    ASSERT_TRUE(window);

    const std::string product(kProductName);
    const std::vector<TitleStep> steps{
        {nullptr, product, false},  {"t", std::string(kRenamed), false}, {"e", product, false},
        {"n", "Second page", true}, {"t", std::string(kRenamed), false}, {"n", product, true},
    };
    std::size_t loads = 1;
    for (const TitleStep& step : steps) {
        SCOPED_TRACE(step.keys ? step.keys : "start");
        ASSERT_EQ(wait_for_reports(server_, "ready", loads, kStartupTimeout).size(), loads)
            << "the page never loaded";
        if (step.keys) {
            ASSERT_TRUE(activate(*window));
            press_keys(step.keys);
        }
        if (step.loads_page) ++loads;
        poll_until(kSettleTimeout,
                   [&] { return window_title(*window, "_NET_WM_NAME") == step.title; });
        EXPECT_EQ(window_title(*window, "_NET_WM_NAME"), step.title);
        if (step.title != kRenamed) {
            EXPECT_EQ(window_title(*window, "WM_NAME"), step.title);
        }
    }
}

// The page chooses the words, not how the desktop shows what stands around them: a direction
// override would reverse the rest of the name ("Invoice gpj.exe" read as "Invoice exe.jpg") and
// whatever a task bar shows after it, and terminal escapes would reach every program that logs
// window names. A title of nothing else is no title.
TEST_F(WindowTitleTest, ShowsThePageTitleWithoutControlsOrDirectionOverrides) {
    server_.serve("/", keyed_page("Invoice \u202Egpj.exe\x1b[31m \u2067red\x07", "/",
                                  "\x1b\u202E\u2066\x07"));
    Documents documents = documents_for(server_.url("/"));
    documents.shell["package"]["product_name"] = std::string(kProductName);

    AppProcess& app = start(documents);
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_EQ(wait_for_reports(server_, "ready", 1, kStartupTimeout).size(), 1u)
        << "the page never loaded";

    const std::string cleaned = "Invoice gpj.exe[31m red";
    poll_until(kSettleTimeout, [&] { return window_title(*window, "_NET_WM_NAME") == cleaned; });
    EXPECT_EQ(window_title(*window, "_NET_WM_NAME"), cleaned);

    ASSERT_TRUE(activate(*window));
    press_keys("t");
    const std::string product(kProductName);
    poll_until(kSettleTimeout, [&] { return window_title(*window, "_NET_WM_NAME") == product; });
    EXPECT_EQ(window_title(*window, "_NET_WM_NAME"), product);
}

}  // namespace
}  // namespace halvik::e2e
