// A site that cannot be shown gets a page of our own instead of WebKit's bare error text: the
// reason in plain words (in the language LANG asks for) under the window's title, a Retry that
// asks the site again and never lets an untrusted certificate through, and the site's own page
// by itself, with no click, once it comes up.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "harness/app_test.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/raw_tcp.h"
#include "harness/untrusted_site.h"
#include "harness/x_desktop.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

// A loopback port where nothing listens, until a test puts a server there.
int free_port() {
    const TakenPort taken;
    return taken.port();
}

enum class Site { ClosedPort, UnknownHost, UntrustedCertificate };

struct UnreachableCase {
    const char* label;
    Site site;
    std::optional<std::string> lang;
    const char* title;  // the error page's, which the window shows
};

void PrintTo(const UnreachableCase& c, std::ostream* out) {
    *out << c.label;
}

class UnreachableSiteTest : public AppTest,
                            public ::testing::WithParamInterface<UnreachableCase> {};

INSTANTIATE_TEST_SUITE_P(
    Reasons, UnreachableSiteTest,
    ::testing::Values(
        UnreachableCase{"closed_port", Site::ClosedPort, std::nullopt,
                        "The site does not answer – Halvik"},
        UnreachableCase{"closed_port_in_chinese", Site::ClosedPort, "zh_CN.UTF-8",
                        "网站没有响应 – Halvik"},
        UnreachableCase{"unknown_host", Site::UnknownHost, std::nullopt, "Site not found – Halvik"},
        UnreachableCase{"untrusted_certificate", Site::UntrustedCertificate, std::nullopt,
                        "Certificate not valid – Halvik"},
        UnreachableCase{"untrusted_certificate_in_chinese", Site::UntrustedCertificate,
                        "zh_CN.UTF-8", "证书无效 – Halvik"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(UnreachableSiteTest, ShowsOurPageWithTheReason) {
    const UnreachableCase& c = GetParam();
    std::optional<UntrustedSite> untrusted;
    std::string url;
    switch (c.site) {
        case Site::ClosedPort:
            url = "http://127.0.0.1:" + std::to_string(free_port()) + "/inbox";
            break;
        case Site::UnknownHost:
            // .invalid never resolves.
            url = "http://chat.example.invalid/inbox";
            break;
        case Site::UntrustedCertificate: {
            untrusted.emplace(home_.root() / "untrusted-site");
            std::string why;
            ASSERT_TRUE(untrusted->wait_ready(kSettleTimeout, why)) << why;
            url = untrusted->url("/inbox");
            break;
        }
    }
    AppLaunch launch;
    launch.lang = c.lang;
    AppProcess& app = start(documents_for(url), launch);
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    EXPECT_EQ(wait_for_title(*window, c.title, kStartupTimeout), c.title);

    if (c.site != Site::UntrustedCertificate) return;
    // Retry (the page's button has the focus, so Return presses it) asks the site again, and
    // the answer is the same page: the certificate is never let through.
    const std::size_t before = untrusted->handshakes();
    ASSERT_TRUE(activate(*window));
    ASSERT_TRUE(press_keys("Return").ok());
    EXPECT_GT(untrusted->wait_for_handshakes_beyond(before, kSettleTimeout), before)
        << "Retry did not ask the site again; " << untrusted->transcript();
    EXPECT_EQ(title_of(*window), c.title);
    EXPECT_EQ(untrusted->trusted_handshakes(), 0u) << untrusted->transcript();
    EXPECT_FALSE(app.exit_status());
}

class OfflineTest : public AppTest {};

TEST_F(OfflineTest, SiteThatComesUpLoadsByItselfAtTheOriginalAddress) {
    const int port = free_port();
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/inbox?folder=work";
    AppProcess& app = start(documents_for(address));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const std::string error_title = "The site does not answer – Halvik";
    ASSERT_EQ(wait_for_title(*window, error_title, kStartupTimeout), error_title);

    // Where nothing answered before.
    FixtureServer site(port);
    site.serve("/inbox", html_page("<title>(2) Inbox</title>" + beacon_report_script(),
                                   "<script>report('loaded', {address: location.href});</script>"));
    // No click: the window tries again by itself.
    const auto loaded = wait_for_reports(site, "loaded", 1, kSettleTimeout);
    ASSERT_EQ(loaded.size(), 1u) << "the site's page never loaded; the window shows \""
                                 << title_of(*window) << "\"";
    EXPECT_EQ(loaded[0].value("address", ""), address);
    EXPECT_EQ(wait_for_title(*window, "(2) Inbox", kSettleTimeout), "(2) Inbox");
    EXPECT_FALSE(app.exit_status());
}

// A hidden window does not keep trying (nobody would see the page); shown again, it tries at
// once, so the user finds the site there.
TEST_F(OfflineTest, HiddenWindowLoadsTheSiteWhenShownAgain) {
    const int port = free_port();
    AppProcess& app = start(documents_for("http://127.0.0.1:" + std::to_string(port) + "/"));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    const std::string error_title = "The site does not answer – Halvik";
    ASSERT_EQ(wait_for_title(*window, error_title, kStartupTimeout), error_title);
    ASSERT_TRUE(close_through_window_manager(*window).ok());
    const auto hidden = wait_for_view(
        *window, [](const WindowView& v) { return v.withdrawn(); }, kSettleTimeout);
    ASSERT_TRUE(hidden && hidden->withdrawn()) << (hidden ? to_string(*hidden) : "unreadable");

    FixtureServer site(port);
    site.serve("/", html_page("<title>Inbox</title>" + beacon_report_script(),
                              "<script>report('loaded', {});</script>"));
    // Hidden for longer than the first wait between retries (3 s): a window that is not shown
    // does not try.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_EQ(count_gets(site, "/"), 0u) << "the hidden window loaded the site";
    // The packaged activation shortcut brings the window back.
    ASSERT_TRUE(press_keys("ctrl+shift+a").ok());
    const auto shown = wait_for_view(
        *window, [](const WindowView& v) { return v.on_screen(); }, kSettleTimeout);
    ASSERT_TRUE(shown && shown->on_screen()) << (shown ? to_string(*shown) : "unreadable");
    EXPECT_EQ(wait_for_reports(site, "loaded", 1, kSettleTimeout).size(), 1u)
        << "the site's page never loaded; the window shows \"" << title_of(*window) << "\"";
    EXPECT_EQ(wait_for_title(*window, "Inbox", kSettleTimeout), "Inbox");
}

}  // namespace
}  // namespace halvik::e2e
