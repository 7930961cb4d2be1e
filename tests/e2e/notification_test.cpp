// Web notifications as the desktop shows them: a page of the granted domain may notify from its
// first script on, its notifications reach the desktop's notification server with their title
// and body, and a click on one brings the main window back and reaches the page. Pages of any
// other origin get no permission and put nothing on the desktop.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/notification_server.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/pointer.h"
#include "harness/poll.h"
#include "harness/run_command.h"
#include "harness/x_desktop.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Reads the permission before anything else of the page runs.
constexpr std::string_view kFirstPermission =
    "<script>var firstPermission = typeof Notification === 'undefined' ? 'no Notification' : "
    "Notification.permission;</script>";

// The notification the granted page shows; the texts are not ASCII-only on purpose.
constexpr std::string_view kTitle = "Drawing shared — “Plan B”";
constexpr std::string_view kBody = "Anna invited you\nto edit <b>plan.excalidraw</b> & more";

std::string granted_page() {
    return html_page(
        std::string(kFirstPermission) + beacon_report_script(),
        fixture_script("notification_granted.js", json{{"title", kTitle}, {"body", kBody}}));
}

class NotificationTest : public AppTest {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        if (HasFatalFailure()) return;
        notifications_.emplace(home_.root() / "notification-server");
        std::string why;
        ASSERT_TRUE(notifications_->wait_ready(kSettleTimeout, why)) << why;
    }

    // The one notification the application asked for, once it has.
    std::optional<DesktopNotification> first_notification() {
        const auto shown = notifications_->wait_for_shown(1, kStartupTimeout);
        if (shown.empty()) {
            ADD_FAILURE() << "no notification reached the notification server; "
                          << notifications_->transcript();
            return std::nullopt;
        }
        return shown.front();
    }

    std::optional<NotificationServer> notifications_;
};

std::string describe(const std::optional<WindowView>& view) {
    return view ? to_string(*view) : std::string("(window not readable)");
}

TEST_F(NotificationTest, GrantedPageNotifiesThroughTheDesktopFromItsFirstScript) {
    server_.serve("/", granted_page());
    AppProcess& app = start(documents_for(server_.url("/")));
    ASSERT_TRUE(window_of(app));

    const auto notification = first_notification();
    ASSERT_TRUE(notification);
    EXPECT_EQ(notification->summary, kTitle) << to_string(*notification);
    EXPECT_EQ(notification->body, kBody) << to_string(*notification);
    // Notification centres show the name and icon of the desktop file this names.
    EXPECT_EQ(notification->hints.value("desktop-entry", ""), HALVIK_DESKTOP_ID)
        << to_string(*notification);

    const auto permission = wait_for_reports(server_, "permission", 1, kSettleTimeout);
    ASSERT_EQ(permission.size(), 1u);
    EXPECT_EQ(permission[0].value("permission", ""), "granted");
    EXPECT_EQ(wait_for_reports(server_, "shown", 1, kSettleTimeout).size(), 1u)
        << "the page never heard its notification was shown";
    EXPECT_TRUE(reports_named(server_, "error").empty());
    EXPECT_EQ(notifications_->shown().size(), 1u) << "one notification asked for, one shown";
}

struct AwayCase {
    const char* label;
    bool minimise;  // else closed to the background through the window manager
};

void PrintTo(const AwayCase& c, std::ostream* out) {
    *out << c.label;
}

class NotificationClickTest : public NotificationTest,
                              public ::testing::WithParamInterface<AwayCase> {};

INSTANTIATE_TEST_SUITE_P(WindowAway, NotificationClickTest,
                         ::testing::Values(AwayCase{"minimised", true},
                                           AwayCase{"closed_to_background", false}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(NotificationClickTest, ClickBringsTheWindowBackAndReachesThePage) {
    server_.serve("/", granted_page());
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const auto notification = first_notification();
    ASSERT_TRUE(notification);
    ASSERT_TRUE(notification->offers_action("default"))
        << "a click on the bubble needs the default action: " << to_string(*notification);

    if (GetParam().minimise) {
        ASSERT_TRUE(run_command({"xdotool", "windowminimize", "--sync", *window}).ok());
        const auto view = wait_for_view(
            *window, [](const WindowView& v) { return v.minimised(); }, kSettleTimeout);
        ASSERT_TRUE(view && view->minimised()) << describe(view);
    } else {
        ASSERT_TRUE(close_through_window_manager(*window).ok());
        const auto view = wait_for_view(
            *window, [](const WindowView& v) { return v.withdrawn(); }, kSettleTimeout);
        ASSERT_TRUE(view && view->withdrawn()) << describe(view);
    }
    EXPECT_TRUE(reports_named(server_, "clicked").empty());

    ASSERT_EQ(notifications_->click(notification->id), "");

    const auto view = wait_for_view(
        *window, [](const WindowView& v) { return v.on_screen() && v.active; }, kSettleTimeout);
    EXPECT_TRUE(view && view->on_screen() && view->active) << describe(view);
    EXPECT_EQ(wait_for_reports(server_, "clicked", 1, kSettleTimeout).size(), 1u)
        << "the page's onclick never ran";
    EXPECT_FALSE(app.exit_status());
}

// A page asks for permission with a real click, so the engine puts the request to the shell,
// and then tries to notify. Afterwards the granted start page shows a marker notification, so
// the server's record is complete up to the marker.
enum class Asker {
    OtherHost,             // localhost: another origin, and not the granted domain
    GrantedHostOtherPort,  // the granted host on another port: not the start origin
};

struct RequestCase {
    const char* label;
    Asker asker;
    bool in_frame;  // else the main window's page itself goes to the asking origin
    bool granted;
};

void PrintTo(const RequestCase& c, std::ostream* out) {
    *out << c.label;
}

class PermissionRequestTest : public NotificationTest,
                              public ::testing::WithParamInterface<RequestCase> {
  protected:
    FixtureServer other_port_;
};

INSTANTIATE_TEST_SUITE_P(
    Askers, PermissionRequestTest,
    ::testing::Values(RequestCase{"other_host_page", Asker::OtherHost, false, false},
                      RequestCase{"other_host_frame", Asker::OtherHost, true, false},
                      RequestCase{"granted_host_other_port", Asker::GrantedHostOtherPort, false,
                                  true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(PermissionRequestTest, OnlyTheGrantedDomainMayNotify) {
    const RequestCase& request = GetParam();
    const bool other_host = request.asker == Asker::OtherHost;
    // Pages report to their own origin: localhost is the same server under another name.
    const FixtureServer& asking_server = other_host ? server_ : other_port_;
    const std::string asking_origin =
        other_host ? "http://localhost:" + std::to_string(server_.port()) : other_port_.origin();
    const std::string asked_title = "asked with a click";
    const std::string marker_title = "marker from the start page";

    const std::string asking_page = html_page(
        std::string(kFirstPermission) + beacon_report_script() +
            "<style>body { margin: 0 } button { position: absolute; left: 0; top: 0; width: "
            "100%; height: 100vh }</style>",
        "<button id=\"ask\">ask</button>\n" +
            fixture_script("notification_asker.js", json{{"title", asked_title},
                                                         {"inFrame", request.in_frame},
                                                         {"marker", server_.url("/marker")}}));
    (other_host ? server_ : other_port_).serve("/ask", asking_page);

    const auto marker_script = [&](bool after_frame) {
        return fixture_script("notification_marker.js",
                              json{{"title", marker_title}, {"afterFrame", after_frame}});
    };
    server_.serve("/marker", html_page(std::string(kFirstPermission) + beacon_report_script(),
                                       marker_script(false)));
    if (request.in_frame) {
        server_.serve("/start",
                      html_page(std::string(kFirstPermission) + beacon_report_script() +
                                    "<style>body { margin: 0 } iframe { position: absolute; "
                                    "left: 0; top: 0; width: 800px; height: 500px; border: 0 "
                                    "}</style>",
                                "<iframe src=\"" + asking_origin + "/ask\"></iframe>\n" +
                                    marker_script(true)));
    } else {
        server_.serve("/start",
                      html_page("", "<script>location.href = " + js_string(asking_origin + "/ask") +
                                        ";</script>"));
    }

    AppProcess& app = start(documents_for(server_.url("/start")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_EQ(wait_for_reports(asking_server, "asker ready", 1, kStartupTimeout).size(), 1u)
        << "the asking page never loaded";
    const auto ask = page_point(*window, 300, 200);
    ASSERT_TRUE(ask);
    ASSERT_TRUE(click_button_at(*ask).ok());

    const auto asked = wait_for_reports(asking_server, "asked", 1, kScenarioTimeout);
    ASSERT_EQ(asked.size(), 1u) << "the asking page never finished";
    const json& attempt = asked[0];
    if (request.granted) {
        EXPECT_EQ(attempt.value("requested", ""), "granted") << attempt.dump();
        EXPECT_EQ(attempt.value("outcome", ""), "shown") << attempt.dump();
    } else {
        const std::string first = attempt.value("permission", "");
        EXPECT_TRUE(first == "denied" || first == "default") << attempt.dump();
        EXPECT_EQ(attempt.value("requested", ""), "denied") << attempt.dump();
        EXPECT_NE(attempt.value("outcome", ""), "shown") << attempt.dump();
    }

    const auto marker = wait_for_reports(server_, "marker", 1, kSettleTimeout);
    ASSERT_EQ(marker.size(), 1u) << "the start origin never showed its marker";
    EXPECT_EQ(marker[0].value("permission", ""), "granted") << marker[0].dump();

    std::vector<std::string> expected;
    if (request.granted) expected.push_back(asked_title);
    expected.push_back(marker_title);
    const auto shown = notifications_->wait_for_shown(expected.size(), kSettleTimeout);
    std::vector<std::string> titles;
    for (const auto& notification : shown) titles.push_back(notification.summary);
    EXPECT_EQ(titles, expected) << notifications_->transcript();
}

}  // namespace
}  // namespace halvik::e2e
