// The main window as the desktop sees it once the application has started: its size and stacking
// come from the window entry, its title is the product name while the page has none, and the page
// is fetched with the configured user agent.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

constexpr std::string_view kViewportFields =
    "{ width: window.innerWidth, height: window.innerHeight }";

struct WindowCase {
    const char* label;
    bool packaged;  // keep the packaged entry as it is; the values below are what it holds
    double width;
    double height;
    bool always_on_top;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const WindowCase& c, std::ostream* out) {
    *out << c.label;
}

class StartupWindowTest : public AppTest, public ::testing::WithParamInterface<WindowCase> {};

// The packaged entry, and one with other values so a hard-coded size or flag cannot pass.
INSTANTIATE_TEST_SUITE_P(Entries, StartupWindowTest,
                         ::testing::Values(WindowCase{"packaged", true, 1200, 780, true},
                                           WindowCase{"odd_size_not_on_top", false, 901, 603,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(StartupWindowTest, WindowHasEntrySizeProductNameAndStacking) {
    const WindowCase& entry = GetParam();
    server_.serve("/", html_page(report_on_load_script("viewport", kViewportFields), ""));
    Documents documents = documents_for(server_.url("/"));
    if (!entry.packaged) {
        documents.window()["width"] = entry.width;
        documents.window()["height"] = entry.height;
        documents.window()["always_on_top"] = entry.always_on_top;
    }
    const int width = static_cast<int>(entry.width);
    const int height = static_cast<int>(entry.height);

    AppProcess& app = start(documents);
    const auto window = window_of(app);
    ASSERT_TRUE(window);

    // The window manager may still be placing the window when it is first mapped.
    poll_until(kSettleTimeout, [&] {
        const auto geometry = inner_geometry(*window);
        return geometry && geometry->width == width && geometry->height == height;
    });
    const auto geometry = inner_geometry(*window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->width, width) << to_string(*geometry);
    EXPECT_EQ(geometry->height, height) << to_string(*geometry);

    poll_until(kSettleTimeout, [&] {
        return read_window_properties(*window).has_net_wm_state("_NET_WM_STATE_ABOVE") ==
               entry.always_on_top;
    });
    const WindowProperties properties = read_window_properties(*window);
    EXPECT_EQ(properties.has_net_wm_state("_NET_WM_STATE_ABOVE"), entry.always_on_top)
        << "_NET_WM_STATE = "
        << (properties.raw("_NET_WM_STATE") ? *properties.raw("_NET_WM_STATE") : "(absent)");
    EXPECT_FALSE(properties.has_net_wm_state("_NET_WM_STATE_FULLSCREEN"));
    EXPECT_FALSE(properties.has_net_wm_state("_NET_WM_STATE_HIDDEN"));
    EXPECT_EQ(properties.wm_state(), "Normal");
    // The page has no title, so the window carries the product name rather than an empty title
    // the window manager would show as its placeholder.
    const std::string product_name = documents.shell["package"]["product_name"];
    for (const char* title_property : {"_NET_WM_NAME", "WM_NAME"}) {
        EXPECT_EQ(properties.strings(title_property), std::vector<std::string>{product_name})
            << title_property << " = "
            << (properties.raw(title_property) ? *properties.raw(title_property) : "(absent)");
    }

    // The page is laid out in exactly the entry's size: no bar of the shell takes room from it.
    const auto viewport = server_.wait_for_report("viewport", kStartupTimeout);
    ASSERT_TRUE(viewport) << "the page never reported its viewport";
    EXPECT_EQ(viewport->value("width", -1), width) << viewport->dump();
    EXPECT_EQ(viewport->value("height", -1), height) << viewport->dump();
}

struct UserAgentCase {
    const char* label;
    const char* macos;  // nullptr: keep the packaged values
    const char* linux_agent;
    const char* windows;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const UserAgentCase& c, std::ostream* out) {
    *out << c.label;
}

class UserAgentTest : public AppTest, public ::testing::WithParamInterface<UserAgentCase> {};

INSTANTIATE_TEST_SUITE_P(
    Documents, UserAgentTest,
    ::testing::Values(UserAgentCase{"packaged", nullptr, nullptr, nullptr},
                      // Three different values: only the Linux member may reach the page.
                      UserAgentCase{"per_system", "HalvikProbe-macos/1.0",
                                    "HalvikProbe-linux/1.0 (X11; e2e)", "HalvikProbe-windows/1.0"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(UserAgentTest, PageIsFetchedAndRunsWithTheLinuxUserAgent) {
    const UserAgentCase& agents = GetParam();
    server_.serve("/", html_page(report_script("agent", "{ agent: navigator.userAgent }"), ""));
    Documents documents = documents_for(server_.url("/"));
    if (agents.linux_agent) {
        documents.app["user_agent"] = {
            {"macos", agents.macos}, {"linux", agents.linux_agent}, {"windows", agents.windows}};
    }
    const std::string expected = documents.app["user_agent"]["linux"];

    start(documents);
    const auto request = server_.wait_for_request("/", kStartupTimeout);
    ASSERT_TRUE(request) << "the start page was never requested";
    EXPECT_EQ(request->header("User-Agent"), expected);

    const auto report = server_.wait_for_report("agent", kSettleTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    EXPECT_EQ(report->value("agent", ""), expected);
}

}  // namespace
}  // namespace halvik::e2e
