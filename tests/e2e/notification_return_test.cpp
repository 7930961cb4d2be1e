// A site that spends its day hidden tells its user something happened, and a click on its
// notification brings the window back: for notifications from the site's service worker (which
// WebKit shows without a page), whatever the worker does with the click, and for one that
// replaces an earlier one with the same tag, in place or after the site closed the earlier one.
// The window is closed to the background first; the notification stand-in plays the desktop's
// click (ActionInvoked "default", then NotificationClosed, as real servers send them). The
// window must be on the screen and active, and the site's own click handling must have run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/global_shortcuts_portal.h"
#include "harness/notification_server.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/session_bus.h"
#include "harness/sway_window.h"
#include "harness/x_desktop.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

struct Note {
    const char* title;
    bool close_first = false;
};

struct ReturnCase {
    const char* label;
    const char* via;    // "worker" or "page"
    const char* click;  // the worker's answer to a click: "focus" or "open_window"
    std::vector<Note> notes;
};

void PrintTo(const ReturnCase& c, std::ostream* out) {
    *out << c.label;
}

// The page of the site: it shows the case's notifications, all with one tag.
std::string site_page(const ReturnCase& c) {
    json notes = json::array();
    for (const Note& note : c.notes)
        notes.push_back(
            {{"title", note.title}, {"tag", "inbox"}, {"closeFirst", note.close_first}});
    return html_page("<title>Inbox</title>" + beacon_report_script(),
                     fixture_script("tagged_notifier.js",
                                    json{{"via", c.via}, {"click", c.click}, {"notes", notes}}));
}

// Serves the site and plays it to the end: every notification is shown, and the server holds
// them all. Returns the last one, the one the user sees.
std::optional<DesktopNotification> show_all(const ReturnCase& c, FixtureServer& server,
                                            const NotificationServer& notifications) {
    for (std::size_t step = 1; step <= c.notes.size(); ++step) {
        const auto notified = wait_for_reports(server, "notified", step, kStartupTimeout);
        const auto shown = notifications.wait_for_shown(step, kSettleTimeout);
        if (notified.size() < step || shown.size() < step) {
            ADD_FAILURE() << "notification " << step << " was not shown; page errors "
                          << json(reports_named(server, "error")).dump() << "; "
                          << notifications.transcript();
            return std::nullopt;
        }
        // The next one only once the server has answered for this one, as a site shows an
        // update to a message after the message itself.
        if (step < c.notes.size()) server.serve("/proceed-" + std::to_string(step), "go");
    }
    return notifications.shown().back();
}

// What the site's own click handling reported.
void expect_site_handled_click(const ReturnCase& c, const FixtureServer& server) {
    const std::string title = c.notes.back().title;
    if (std::string(c.via) == "page") {
        const auto clicked = wait_for_reports(server, "page clicked", 1, kSettleTimeout);
        ASSERT_EQ(clicked.size(), 1u) << "the page's onclick never ran";
        EXPECT_EQ(clicked[0].value("title", ""), title);
        return;
    }
    const auto clicked = wait_for_reports(server, "worker clicked", 1, kSettleTimeout);
    ASSERT_EQ(clicked.size(), 1u) << "the worker's notificationclick never ran; worker errors "
                                  << json(reports_named(server, "worker error")).dump();
    EXPECT_EQ(clicked[0].value("title", ""), title) << clicked[0].dump();
    if (std::string(c.click) == "focus") {
        EXPECT_TRUE(clicked[0].value("focused", false)) << clicked[0].dump();
        const auto heard = wait_for_reports(server, "page heard", 1, kSettleTimeout);
        ASSERT_EQ(heard.size(), 1u) << "the page never heard of the click from its worker";
        EXPECT_EQ(heard[0].value("clicked", ""), title);
    }
}

const ReturnCase kCases[] = {
    {"worker_focuses_its_client", "worker", "focus", {{"Anna: lunch?"}}},
    {"worker_opens_a_window", "worker", "open_window", {{"Anna: lunch?"}}},
    {"worker_replaced_in_place", "worker", "focus", {{"1 new message"}, {"2 new messages"}}},
    {"worker_replaced_after_closing",
     "worker",
     "focus",
     {{"1 new message"}, {"2 new messages", true}}},
    {"page_replaced_after_closing", "page", "focus", {{"1 new message"}, {"2 new messages", true}}},
};

class NotificationReturnTest : public AppTest, public ::testing::WithParamInterface<ReturnCase> {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        notifications_.emplace(home_.root() / "notification-server");
        std::string why;
        ASSERT_TRUE(notifications_->wait_ready(kSettleTimeout, why)) << why;
    }

    std::optional<NotificationServer> notifications_;
};

INSTANTIATE_TEST_SUITE_P(Clicks, NotificationReturnTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(NotificationReturnTest, ClickBringsTheHiddenWindowBackAndReachesTheSite) {
    const ReturnCase& c = GetParam();
    server_.serve("/", site_page(c));
    server_.serve("/worker.js", fixture("notifying_worker.js"), "text/javascript");
    server_.serve("/opened", html_page("<title>Opened</title>", ""));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto last = show_all(c, server_, *notifications_);
    ASSERT_TRUE(last);
    ASSERT_TRUE(last->offers_action("default")) << to_string(*last);

    ASSERT_TRUE(close_through_window_manager(*window).ok());
    const auto hidden = wait_for_view(
        *window, [](const WindowView& v) { return v.withdrawn(); }, kSettleTimeout);
    ASSERT_TRUE(hidden && hidden->withdrawn()) << (hidden ? to_string(*hidden) : "unreadable");

    ASSERT_EQ(notifications_->click(last->id), "") << notifications_->transcript();

    const auto back = wait_for_view(
        *window, [](const WindowView& v) { return v.on_screen() && v.active; }, kSettleTimeout);
    EXPECT_TRUE(back && back->on_screen() && back->active)
        << "the window did not come back: " << (back ? to_string(*back) : "unreadable");
    expect_site_handled_click(c, server_);
    // One window, by design: whatever the worker asked for, no other appeared.
    EXPECT_EQ(visible_windows_of(app.pid()).size(), 1u);
    EXPECT_FALSE(app.exit_status());
}

// ---- in a Wayland session ----

bool on_screen_and_focused(const std::optional<SwayWindow>& window) {
    return window && window->visible && window->focused;
}
bool not_mapped(const std::optional<SwayWindow>& window) {
    return !window;
}

class WaylandNotificationReturnTest : public AppTest {
  protected:
    void SetUp() override {
        // Not AppTest::SetUp: it wants an X display, and this session has none.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* sway = std::getenv("SWAYSOCK");
        if (wayland == nullptr || *wayland == '\0' || sway == nullptr || *sway == '\0')
            GTEST_SKIP() << "runs in a Wayland session: scripts/with-wayland.sh";
        std::string why;
        ASSERT_TRUE(wait_for_bus_name_released(kApplicationBusName, kSettleTimeout, why)) << why;
    }
};

TEST_F(WaylandNotificationReturnTest, WorkerNotificationClickBringsTheHiddenWindowBack) {
    const ReturnCase& c = kCases[0];
    NotificationServer notifications(home_.root() / "notification-server");
    std::string why;
    ASSERT_TRUE(notifications.wait_ready(kSettleTimeout, why)) << why;
    // The portal's shortcut is a way back, so a close hides the window.
    GlobalShortcutsPortal portal(ShortcutsPortalMode::Grants, home_.root() / "portal");
    ASSERT_TRUE(portal.wait_ready(kSettleTimeout, why)) << why;

    server_.serve("/", site_page(c));
    server_.serve("/worker.js", fixture("notifying_worker.js"), "text/javascript");
    AppLaunch launch;
    launch.extra_environment = {{"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY")}};
    AppProcess& app = start(documents_for(server_.url("/")), launch);
    const auto shown = wait_for_sway_window(
        app.pid(), [](const auto& w) { return w && w->visible; }, kStartupTimeout);
    ASSERT_TRUE(shown) << "the window never appeared";
    ASSERT_TRUE(portal.wait_for_call("BindShortcuts", kStartupTimeout)) << portal.transcript();
    const auto last = show_all(c, server_, notifications);
    ASSERT_TRUE(last);

    ASSERT_TRUE(sway_command(app.pid(), "kill").ok());
    const auto hidden = wait_for_sway_window(app.pid(), not_mapped, kSettleTimeout);
    ASSERT_TRUE(not_mapped(hidden)) << "after the close: " << to_string(hidden);

    ASSERT_EQ(notifications.click(last->id), "") << notifications.transcript();
    const auto back = wait_for_sway_window(app.pid(), on_screen_and_focused, kSettleTimeout);
    EXPECT_TRUE(on_screen_and_focused(back)) << "after the click: " << to_string(back);
    expect_site_handled_click(c, server_);
}

}  // namespace
}  // namespace halvik::e2e
