// A frame that goes away while its byte array is still on its way to the bridge leaves an upload
// nobody will finish. Its unnamed file in Downloads (space neither ls nor du shows) goes once the
// upload has waited too long, whether or not anything else ever arrives.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/process_figures.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Several hundred chunks: the frame is gone long before the last of them.
constexpr std::size_t kUploadBytes = std::size_t{1} << 30;
// The bridge's wait for a next chunk (a minute), and room to spare.
constexpr std::chrono::milliseconds kExpiryBound = 120s;

class AbandonedUploadTest : public AppTest {};

TEST_F(AbandonedUploadTest, ItsFileGoesOnceItHasWaitedTooLong) {
    server_.serve("/uploader.html",
                  html_page(bridge_test_script() +
                                fixture_script("abandoned_upload.js",
                                               json{{"role", "uploader"}, {"bytes", kUploadBytes}}),
                            ""));
    server_.serve("/", html_page(bridge_test_script() +
                                     fixture_script("abandoned_upload.js", json{{"role", "top"}}),
                                 "<iframe id=\"uploader\" src=\"" + server_.url("/uploader.html") +
                                     "\"></iframe>"));
    AppProcess& app = start(documents_for(server_.url("/")));
    const fs::path downloads = fs::canonical(home_.downloads());
    const auto figures = [&] { return process_figures(app.pid(), downloads); };

    ASSERT_TRUE(poll_until(kScenarioTimeout, [&] { return figures().unnamed_files > 0; }))
        << "the upload never started";
    server_.serve("/abandon", "now", "text/plain");
    ASSERT_TRUE(server_.wait_for_report("abandoned", kScenarioTimeout)) << "the frame stayed";

    // Abandoned half-way: the file stops growing short of the whole array, and stays.
    const auto settled = poll_until(kSettleTimeout, [&]() -> std::optional<ProcessFigures> {
        const ProcessFigures before = figures();
        std::this_thread::sleep_for(1s);
        const ProcessFigures after = figures();
        if (after.unnamed_bytes != before.unnamed_bytes) return std::nullopt;
        return after;
    });
    ASSERT_TRUE(settled) << "the upload never stopped";
    std::cout << "abandoned: " << settled->describe() << "\n";
    ASSERT_EQ(settled->unnamed_files, 1U) << "the upload ended before the frame went";
    ASSERT_LT(settled->unnamed_bytes, kUploadBytes) << "the upload ended before the frame went";

    const auto gone = poll_until(kExpiryBound, [&] { return figures().unnamed_files == 0; });
    std::cout << "later: " << figures().describe() << "\n";
    EXPECT_TRUE(gone) << "the abandoned upload still holds its file";
}

}  // namespace
}  // namespace halvik::e2e
