// Notices as the user sees them when one follows another quickly: the new one takes the place of
// the one still showing, instead of lying over it with both texts showing through, and it still
// leaves on its own schedule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

struct QuickNoticesCase {
    const char* label;
    const char* scenario;  // how fixtures/quick_notices.js makes two notices
    std::vector<std::string> texts;
};

void PrintTo(const QuickNoticesCase& c, std::ostream* out) {
    *out << c.label;
}

class QuickNoticesTest : public AppTest, public ::testing::WithParamInterface<QuickNoticesCase> {};

INSTANTIATE_TEST_SUITE_P(Sources, QuickNoticesTest,
                         ::testing::Values(QuickNoticesCase{"page_calls_twice",
                                                            "pageCallsTwice",
                                                            {"first notice", "second notice"}},
                                           QuickNoticesCase{
                                               "download_start_then_success",
                                               "downloadStartThenSuccess",
                                               {std::string(kEnglishNotices.start),
                                                std::string(kEnglishNotices.success)}}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(QuickNoticesTest, OnlyTheLaterNoticeStaysOnScreen) {
    const QuickNoticesCase& c = GetParam();
    server_.serve(
        "/",
        html_page(bridge_test_script() + fixture_script("quick_notices.js", json(c.scenario)), ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("notices", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();

    EXPECT_EQ(notice_texts(report->at("shown")), c.texts) << "both notices were shown";
    const std::vector<std::string> later{c.texts.back()};
    EXPECT_EQ(report->at("present").get<std::vector<std::string>>(), later) << report->dump();
    EXPECT_EQ(report->at("hit").get<std::vector<std::string>>(), later) << report->dump();
    // The later notice still leaves by itself, and the earlier one's timers break nothing.
    EXPECT_TRUE(report->value("cleared", false)) << report->dump();
    EXPECT_EQ(report->at("errors"), json::array()) << report->dump();
}

}  // namespace
}  // namespace halvik::e2e
