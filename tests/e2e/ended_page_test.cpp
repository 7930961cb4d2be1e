// A page whose process ends under it, ended from outside as the kernel's out-of-memory killer
// (SIGKILL) or a failing driver (SIGABRT) would end it: WebKit's web process catches SIGSEGV
// itself, so that signal sent from outside does not end it. it comes back by itself once, the error
// page with Retry comes when it ends again soon after, and a process that dies starting on the GPU
// brings the page back rendered in software, remembered for the machine.
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/window_state_file.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

// WebKitWebProcess, as the kernel shortens its name.
constexpr std::string_view kWebProcess = "WebKitWebProces";
constexpr const char* kStoppedTitle = "The page stopped working – Halvik";

class EndedPageTest : public AppTest {
  protected:
    // How often the site's page has been asked for.
    std::size_t page_loads() const {
        const auto requests = server_.requests();
        return static_cast<std::size_t>(
            std::count_if(requests.begin(), requests.end(),
                          [](const RecordedRequest& request) { return request.path == "/"; }));
    }

    std::size_t wait_for_page_loads(std::size_t wanted) const {
        poll_until(kScenarioTimeout, [&] { return page_loads() >= wanted; });
        return page_loads();
    }

    // Ends the page's current process with `signal`, and returns its pid.
    pid_t end_web_process(const AppProcess& app, int signal, pid_t previous = -1) {
        const auto web_process = app.wait_for_helper(kWebProcess, kSettleTimeout, previous);
        if (!web_process) {
            ADD_FAILURE() << "no web process under the application";
            return -1;
        }
        EXPECT_EQ(::kill(*web_process, signal), 0);
        return *web_process;
    }
};

TEST_F(EndedPageTest, ComesBackOnceThenWaitsForRetry) {
    server_.serve("/", html_page("<title>Inbox</title>", "<p>Inbox</p>"));
    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_EQ(wait_for_title(*window, "Inbox", kStartupTimeout), "Inbox");
    ASSERT_EQ(wait_for_page_loads(1), 1u);

    // Once: the page is loaded again, with no one asking.
    const pid_t first = end_web_process(app, SIGKILL);
    EXPECT_EQ(wait_for_page_loads(2), 2u) << app.stderr_text();
    EXPECT_EQ(wait_for_title(*window, "Inbox", kSettleTimeout), "Inbox");

    // Again within the minute: the error page, and no more loads by itself.
    end_web_process(app, SIGKILL, first);
    EXPECT_EQ(wait_for_title(*window, kStoppedTitle, kSettleTimeout), kStoppedTitle)
        << app.stderr_text();
    EXPECT_EQ(page_loads(), 2u);

    // Retry (the page's button has the focus, so Return presses it) loads the site again.
    ASSERT_TRUE(activate(*window));
    ASSERT_TRUE(press_keys("Return").ok());
    EXPECT_EQ(wait_for_page_loads(3), 3u);
    EXPECT_EQ(wait_for_title(*window, "Inbox", kSettleTimeout), "Inbox");
    EXPECT_FALSE(app.exit_status()) << app.stderr_text();
}

TEST_F(EndedPageTest, DyingAsItStartsOnTheGpuFallsBackToSoftwareAndIsRemembered) {
    server_.serve("/", html_page("<title>Map</title>", "<p>Map</p>"));
    AppLaunch launch;
    launch.extra_environment.push_back({"HALVIK_RENDERING", "gpu"});
    AppProcess& app = start(documents_for(server_.url("/")), launch);
    // Once the process is up and asking for the page (a driver fails as the page is first
    // drawn); before it has told WebKit its pid in the sandbox, WebKit ends the application.
    ASSERT_TRUE(server_.wait_for_request("/", kStartupTimeout));
    end_web_process(app, SIGABRT);
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    EXPECT_EQ(wait_for_page_loads(2), 2u) << app.stderr_text();
    EXPECT_EQ(wait_for_title(*window, "Map", kStartupTimeout), "Map") << app.stderr_text();
    EXPECT_NE(app.stderr_text().find("pages render in software from now on"), std::string::npos)
        << app.stderr_text();

    // The record names this machine's graphics stack, which the next start reads.
    const auto record = home_.data_home() / kBundleIdentifier / "rendering-fallback";
    poll_until(kSettleTimeout, [&] { return std::filesystem::exists(record); });
    const std::string remembered = read_bytes(record).value_or("");
    EXPECT_NE(remembered.find("webkit "), std::string::npos) << remembered;
    EXPECT_FALSE(app.exit_status()) << app.stderr_text();
}

}  // namespace
}  // namespace halvik::e2e
