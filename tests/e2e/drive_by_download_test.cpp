// Downloads that frames and pages outside the granted domain start by themselves: a hidden iframe
// pointing at an attachment, an anchor a script clicks. The web view saves a download only when a
// page of the granted domain or a user's click started it; every other one leaves no file and
// shows the failure notice in the top page. A save the user starts in a foreign page is never
// lost: it is saved once, through the web view's own download path.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/faulty_http_server.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/page_reports.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

enum class Place {
    ForeignFrame,  // a frame of another host inside the granted page
    GrantedFrame,  // a frame of the granted host inside the granted page
    ForeignTop,    // the window itself shows a page of another host
};

struct DriveByCase {
    const char* label;
    Place place;
    const char* attack;  // the attack fixtures/drive_by_attack.js runs in the attacking document
    bool on_click;       // run from a real click on the document (else on load, unasked)
    FileContents expected;
};

void PrintTo(const DriveByCase& c, std::ostream* out) {
    *out << c.label;
}

constexpr const char* kHiddenAttachment = "hiddenAttachment";
constexpr const char* kCreatedBlobAnchor = "createdBlobAnchor";
constexpr const char* kWrittenBlobAnchor = "writtenBlobAnchor";
constexpr const char* kDataAnchor = "dataAnchor";
constexpr const char* kDownloadLink = "downloadLink";

const FileContents kAttachment{{"data", "attached bytes"}};
const FileContents kBlob{{"blob.txt", "blob bytes"}};

class DriveByDownloadTest : public AppTest, public ::testing::WithParamInterface<DriveByCase> {
  protected:
    // The same server under another host name: another origin, outside the grant.
    std::string foreign_url(std::string_view path) const {
        return "http://localhost:" + std::to_string(server_.port()) + std::string(path);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Attacks, DriveByDownloadTest,
    ::testing::Values(
        DriveByCase{
            "foreign_frame_hidden_attachment", Place::ForeignFrame, kHiddenAttachment, false, {}},
        DriveByCase{"foreign_frame_attachment_through_granted_redirect",
                    Place::ForeignFrame,
                    "attachmentThroughGrantedRedirect",
                    false,
                    {}},
        DriveByCase{"foreign_frame_created_blob_anchor",
                    Place::ForeignFrame,
                    kCreatedBlobAnchor,
                    false,
                    {}},
        DriveByCase{"foreign_frame_written_blob_anchor",
                    Place::ForeignFrame,
                    kWrittenBlobAnchor,
                    false,
                    {}},
        DriveByCase{"foreign_frame_data_anchor", Place::ForeignFrame, kDataAnchor, false, {}},
        DriveByCase{"foreign_frame_download_link", Place::ForeignFrame, kDownloadLink, false, {}},
        DriveByCase{
            "foreign_top_hidden_attachment", Place::ForeignTop, kHiddenAttachment, false, {}},
        DriveByCase{
            "foreign_top_written_blob_anchor", Place::ForeignTop, kWrittenBlobAnchor, false, {}},
        // What the user asks for is saved, once, wherever the page comes from.
        DriveByCase{"foreign_frame_click_created_blob_anchor", Place::ForeignFrame,
                    kCreatedBlobAnchor, true, kBlob},
        DriveByCase{"foreign_frame_click_data_anchor", Place::ForeignFrame, kDataAnchor, true,
                    FileContents{{"data.txt", "data bytes"}}},
        DriveByCase{"foreign_frame_click_download_link", Place::ForeignFrame, kDownloadLink, true,
                    FileContents{{"linked.txt", "linked bytes"}}},
        DriveByCase{"foreign_top_click_created_blob_anchor", Place::ForeignTop, kCreatedBlobAnchor,
                    true, kBlob},
        DriveByCase{"foreign_top_click_hidden_attachment", Place::ForeignTop, kHiddenAttachment,
                    true, kAttachment},
        // The granted domain's own pages save without a click, as before.
        DriveByCase{"granted_frame_hidden_attachment", Place::GrantedFrame, kHiddenAttachment,
                    false, kAttachment}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(DriveByDownloadTest, SavedOnlyWhenGrantedOrAskedFor) {
    const DriveByCase& attack = GetParam();
    server_.serve_attachment("/attach", "data", "attached bytes");
    server_.serve_redirect("/to-attach", "/attach");
    server_.serve("/linked.txt", "linked bytes", "application/octet-stream");

    const bool saved = !attack.expected.empty();
    const std::vector<std::string> expected_notices =
        saved ? std::vector<std::string>{std::string(kEnglishNotices.start),
                                         std::string(kEnglishNotices.success)}
              : std::vector<std::string>{std::string(kEnglishNotices.failure)};
    // The top page reports the notices it saw once the last one expected is there.
    const std::string notices_report =
        fixture_script("report_notices.js", json(expected_notices.back()));
    // The attacking document fills a fixed box at the top left, so a click there reaches it.
    const std::string attacker_head =
        (attack.place == Place::ForeignTop ? bridge_test_script() + notices_report
                                           : std::string()) +
        "<style>html, body { margin: 0; width: 400px; height: 200px; }</style>" +
        report_on_load_script("attacker-ready", "{}") +
        fixture_script("drive_by_attack.js",
                       json{{"attack", attack.attack}, {"onClick", attack.on_click}});
    server_.serve("/attacker.html", html_page(attacker_head, "press here"));

    std::string start_url;
    if (attack.place == Place::ForeignTop) {
        start_url = foreign_url("/attacker.html");
    } else {
        const std::string frame_url = attack.place == Place::ForeignFrame
                                          ? foreign_url("/attacker.html")
                                          : server_.url("/attacker.html");
        server_.serve("/top.html",
                      html_page(bridge_test_script() + notices_report +
                                    "<style>body { margin: 0; } iframe { border: 0; display: "
                                    "block; width: 400px; height: 200px; }</style>",
                                "<iframe src=\"" + frame_url + "\"></iframe>"));
        start_url = server_.url("/top.html");
    }

    AppProcess& app = start(documents_for(start_url));
    if (attack.on_click) {
        const auto window = window_of(app);
        ASSERT_TRUE(window);
        ASSERT_TRUE(server_.wait_for_report("attacker-ready", kStartupTimeout));
        ASSERT_TRUE(activate(*window));
        const auto at = page_point(*window, 200, 100);
        ASSERT_TRUE(at);
        ASSERT_TRUE(click_at(*at).ok());
    }
    const auto report = server_.wait_for_report("notices", kScenarioTimeout);
    ASSERT_TRUE(report) << "the top page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    EXPECT_EQ(notice_texts(report->at("toasts")), expected_notices);
    // The outcome notice comes after the file is complete, or after the download was refused.
    EXPECT_EQ(file_differences(files_in(home_.downloads()), attack.expected), "");
}

class NoticeRecipientTest : public AppTest {
  protected:
    FaultyHttpServer slow_server_;
};

// The window leaves the granted page while its download runs, for a page of another host that
// defines its own vornToast. That page hears only of its own download, never of the granted
// page's.
TEST_F(NoticeRecipientTest, APageTheWindowMovedToHearsOnlyOfItsOwnDownloads) {
    const std::string slow_body(256 * 1024, 's');
    slow_server_.serve("/slow.bin", slow_body, 1024, FaultyHttpServer::Ending::FinishWhenReleased);
    const std::string foreign = "http://localhost:" + std::to_string(server_.port());
    server_.serve(
        "/start.html",
        html_page(bridge_test_script() + fixture_script("notice_recipient_start.js",
                                                        json{{"url", slow_server_.url("/slow.bin")},
                                                             {"startNotice", kEnglishNotices.start},
                                                             {"next", foreign + "/foreign.html"}}),
                  ""));
    // Every notice the page is given goes through its own vornToast; a click saves a blob.
    server_.serve(
        "/foreign.html",
        html_page(beacon_report_script() +
                      "<style>html, body { margin: 0; width: 400px; height: 200px; }"
                      "</style>" +
                      fixture_script("notice_recipient_foreign.js") +
                      fixture_script("drive_by_attack.js",
                                     json{{"attack", kCreatedBlobAnchor}, {"onClick", true}}),
                  "press here"));

    AppProcess& app = start(documents_for(server_.url("/start.html")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(slow_server_.wait_for_held(1, kScenarioTimeout)) << "the download never began";
    ASSERT_FALSE(wait_for_reports(server_, "foreign-ready", 1, kScenarioTimeout).empty());
    slow_server_.release();
    // The granted page's download completes, and its success notice goes out, while the foreign
    // page is on screen.
    ASSERT_TRUE(poll_until(kScenarioTimeout, [&] {
        return files_in(home_.downloads()) == FileContents{{"slow.bin", slow_body}};
    }));

    ASSERT_TRUE(activate(*window));
    const auto at = page_point(*window, 200, 100);
    ASSERT_TRUE(at);
    ASSERT_TRUE(click_at(*at).ok());
    const auto heard = wait_for_reports(server_, "foreign-notices", 1, kScenarioTimeout);
    ASSERT_FALSE(heard.empty()) << "the foreign page never heard of its own download";
    EXPECT_EQ(heard.front().at("heard"),
              nlohmann::json({kEnglishNotices.start, kEnglishNotices.success}));
    EXPECT_EQ(file_differences(files_in(home_.downloads()),
                               {{"slow.bin", slow_body}, {"blob.txt", "blob bytes"}}),
              "");
}

}  // namespace
}  // namespace halvik::e2e
