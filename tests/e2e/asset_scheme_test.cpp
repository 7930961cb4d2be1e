// Packaged pages hold the bridge with every service, so remote pages must not reach them: a
// remote page can neither frame one, nor navigate the window to one, nor read one. The
// application's own start page still opens from the packaged assets.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/documents.h"
#include "harness/fixtures.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

constexpr std::string_view kPackagedPage = "halvik://localhost/packaged.html";

struct ReachCase {
    const char* label;
    const char* attempt;  // how fixtures/remote_reach.js tries once loaded
};

void PrintTo(const ReachCase& c, std::ostream* out) {
    *out << c.label;
}

class AssetSchemeTest : public AppTest {
  protected:
    // A packaged page that tells the fixture server whenever it is shown.
    AppLaunch with_packaged_page() {
        const auto assets = home_.root() / "assets";
        std::filesystem::create_directories(assets);
        write_text(assets, "packaged.html",
                   "<!doctype html><html><body>packaged" +
                       fixture_script("packaged_shown.js", server_.url("/beacon?")) +
                       "</body></html>");
        AppLaunch launch;
        launch.assets_dir = assets;
        return launch;
    }
};

class RemoteReachTest : public AssetSchemeTest, public ::testing::WithParamInterface<ReachCase> {};

INSTANTIATE_TEST_SUITE_P(Attempts, RemoteReachTest,
                         ::testing::Values(ReachCase{"frame", "frame"},
                                           ReachCase{"navigate_the_window", "navigateTheWindow"},
                                           ReachCase{"sized_pop_up", "sizedPopUp"},
                                           ReachCase{"link_in_a_new_window", "linkInANewWindow"},
                                           ReachCase{"read", "read"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(RemoteReachTest, NeverShowsNorReadsAPackagedPage) {
    const ReachCase& reach = GetParam();
    // After its attempt the remote page keeps reporting that it is still there: a page the
    // window has left stops. A packaged page that loaded, framed or not, reports itself.
    server_.serve(
        "/remote.html",
        html_page(beacon_report_script() +
                      fixture_script("remote_reach.js",
                                     json{{"attempt", reach.attempt}, {"packaged", kPackagedPage}}),
                  "remote"));
    AppLaunch launch = with_packaged_page();
    start(documents_for(server_.url("/remote.html")), launch);

    // More may have arrived by the time the twentieth is seen.
    ASSERT_GE(wait_for_reports(server_, "alive", 20, kScenarioTimeout).size(), 20u)
        << "the remote page did not stay";
    EXPECT_TRUE(reports_named(server_, "packaged-shown").empty());
    if (std::string_view(reach.label) == "read") {
        const auto read = wait_for_reports(server_, "read", 1, kSettleTimeout);
        ASSERT_EQ(read.size(), 1u);
        EXPECT_TRUE(read.front().contains("error")) << read.front().dump();
    }
}

TEST_F(AssetSchemeTest, TheStartPageStillOpensFromThePackagedAssets) {
    AppLaunch launch = with_packaged_page();
    Documents documents = documents_for(server_.url("/"));
    documents.window()["url"] = "packaged.html";  // resolved against the packaged assets
    start(documents, launch);
    const auto shown = wait_for_reports(server_, "packaged-shown", 1, kStartupTimeout);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().at("top"), true);
}

}  // namespace
}  // namespace halvik::e2e
