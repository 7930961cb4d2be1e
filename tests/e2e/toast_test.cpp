// Notices as the user sees them when one follows another quickly: the new one takes the place of
// the one still showing, instead of lying over it with both texts showing through, and it still
// leaves on its own schedule.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// Once the second notice has appeared: the notices the body holds, those the point at the centre
// of the one showing hits, and (after it has gone by itself) what the body holds then. Notices
// are the divs directly in the body other than the drag strip.
constexpr std::string_view kNoticeProbe = R"(<script>
  function noticesInBody() {
    return Array.prototype.filter.call(document.body.children, function (node) {
      return node.nodeName === 'DIV' && node.id !== 'vorn-top-dom';
    });
  }
  function whenNoNotices() {
    return new Promise(function (resolve) {
      function check() { if (noticesInBody().length === 0) { observer.disconnect(); resolve(true); } }
      var observer = new MutationObserver(check);
      observer.observe(document.body, { childList: true });
      setTimeout(function () { observer.disconnect(); resolve(false); }, 40000);
      check();
    });
  }
  var pageErrors = [];
  window.addEventListener('error', function (e) { pageErrors.push(String(e.message)); });
  async function seenAfterSecondNotice() {
    await halvikTest.waitForToasts(2);
    var present = noticesInBody();
    var hit = [];
    if (present.length > 0) {
      var box = present[present.length - 1].getBoundingClientRect();
      hit = document.elementsFromPoint(box.left + box.width / 2, box.top + box.height / 2)
        .filter(function (node) { return noticesInBody().indexOf(node) >= 0; })
        .map(function (node) { return node.textContent; });
    }
    var texts = present.map(function (node) { return node.textContent; });
    var cleared = await whenNoNotices();
    return { shown: halvikTest.toasts, present: texts, hit: hit, cleared: cleared,
             errors: pageErrors };
  }
</script>)";

struct QuickNoticesCase {
    const char* label;
    std::string scenario;  // JavaScript that makes two notices, one right after the other
    std::vector<std::string> texts;
};

void PrintTo(const QuickNoticesCase& c, std::ostream* out) {
    *out << c.label;
}

class QuickNoticesTest : public AppTest, public ::testing::WithParamInterface<QuickNoticesCase> {};

INSTANTIATE_TEST_SUITE_P(
    Sources, QuickNoticesTest,
    ::testing::Values(
        // The second call once the first notice has been drawn.
        QuickNoticesCase{"page_calls_twice",
                         "vornToast('first notice');\n"
                         "await halvikTest.waitForToasts(1);\n"
                         "await new Promise(function (drawn) {\n"
                         "  requestAnimationFrame(function () { requestAnimationFrame(drawn); });\n"
                         "});\n"
                         "vornToast('second <b>notice</b>');",
                         {"first notice", "second notice"}},
        // The native side's start and success notices of a download that ends at once.
        QuickNoticesCase{
            "download_start_then_success",
            "halvikTest.call('download_file_by_binary', "
            "{ params: { filename: 'quick.txt', binary: [113] } });",
            {std::string(kEnglishNotices.start), std::string(kEnglishNotices.success)}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(QuickNoticesTest, OnlyTheLaterNoticeStaysOnScreen) {
    const QuickNoticesCase& c = GetParam();
    server_.serve("/", html_page(bridge_test_script() + std::string(kNoticeProbe) +
                                     "<script>halvikTest.onLoad('notices', async function () {\n" +
                                     c.scenario +
                                     "\n  return await seenAfterSecondNotice();\n"
                                     "});</script>",
                                 ""));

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
