// Downloads the web view starts by itself: the usual export pattern, an anchor the page wrote as
// HTML, and a server-sent attachment. Each is saved exactly once, under the unique naming of the
// commands, with their two notices; a failed one leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

struct WebViewDownloadCase {
    const char* label;
    std::string click;  // JavaScript that starts the download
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
        // createElement('a'), an object URL, a download name, click: the way pages export.
        WebViewDownloadCase{"export_pattern",
                            "var a = document.createElement('a');\n"
                            "a.href = URL.createObjectURL(new Blob(['exported bytes']));\n"
                            "a.download = 'export.txt';\n"
                            "document.body.appendChild(a); a.click();",
                            {{"export.txt", "exported bytes"}}},
        // Written as HTML, so the page scripts' anchor factory never saw it.
        WebViewDownloadCase{
            "anchor_written_as_html",
            "var url = URL.createObjectURL(new Blob(['inline bytes']));\n"
            "var holder = document.createElement('span');\n"
            "holder.innerHTML = '<a id=\"written\" download=\"inline.txt\" href=\"' "
            "+ url + '\">x</a>';\n"
            "document.body.appendChild(holder);\n"
            "document.getElementById('written').click();",
            {{"inline.txt", "inline bytes"}}},
        WebViewDownloadCase{"attachment_without_extension",
                            "var a = document.createElement('a'); a.href = '/attach';\n"
                            "document.body.appendChild(a); a.click();",
                            {{"data", "attached bytes"}}},
        WebViewDownloadCase{"attachment_cut_off",
                            "var a = document.createElement('a'); a.href = '/cut';\n"
                            "document.body.appendChild(a); a.click();",
                            {},
                            false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(WebViewDownloadTest, SavedOnceWithItsNotices) {
    const WebViewDownloadCase& download = GetParam();
    server_.serve_attachment("/attach", "data", "attached bytes");
    server_.serve_attachment("/cut", "cut.bin", std::string(64 * 1024, 'x'), 1 << 20);
    server_.serve("/", html_page(bridge_test_script() +
                                     "<script>halvikTest.onLoad('download', async function () {\n" +
                                     download.click +
                                     "\n  await halvikTest.waitForToasts(2);\n"
                                     "  return { toasts: halvikTest.toasts };\n"
                                     "});</script>",
                                 ""));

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
