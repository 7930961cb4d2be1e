// Downloads the web view starts by itself: the usual export pattern, an anchor the page wrote as
// HTML, and a server-sent attachment. Each is saved exactly once, under the unique naming of the
// commands, with their two notices; a failed one leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

struct WebViewDownloadCase {
    const char* label;
    const char* way;  // how fixtures/web_view_download.js starts the download
    FileContents expected;
    bool succeeds = true;
};

void PrintTo(const WebViewDownloadCase& c, std::ostream* out) {
    *out << c.label;
}

class WebViewDownloadTest : public AppTest,
                            public ::testing::WithParamInterface<WebViewDownloadCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, WebViewDownloadTest,
    ::testing::Values(
        WebViewDownloadCase{"export_pattern", "exportPattern", {{"export.txt", "exported bytes"}}},
        WebViewDownloadCase{
            "anchor_written_as_html", "anchorWrittenAsHtml", {{"inline.txt", "inline bytes"}}},
        WebViewDownloadCase{"attachment_without_extension",
                            "attachmentWithoutExtension",
                            {{"data", "attached bytes"}}},
        WebViewDownloadCase{"attachment_cut_off", "attachmentCutOff", {}, false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(WebViewDownloadTest, SavedOnceWithItsNotices) {
    const WebViewDownloadCase& download = GetParam();
    server_.serve_attachment("/attach", "data", "attached bytes");
    server_.serve_attachment("/cut", "cut.bin", std::string(64 * 1024, 'x'), 1 << 20);
    server_.serve(
        "/",
        html_page(bridge_test_script() + fixture_script("web_view_download.js", download.way), ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    EXPECT_EQ(notice_texts(report->at("toasts")),
              (std::vector<std::string>{std::string(kEnglishNotices.start),
                                        std::string(download.succeeds ? kEnglishNotices.success
                                                                      : kEnglishNotices.failure)}));
    // The outcome notice comes after the file is complete or removed.
    EXPECT_EQ(file_differences(files_in(home_.downloads()), download.expected), "");
}

}  // namespace
}  // namespace halvik::e2e
