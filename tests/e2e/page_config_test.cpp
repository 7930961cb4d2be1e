// Every document the window loads - the top page and a frame of another origin - finds the
// window entry as `vornConfig` before its own first script runs.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "harness/app_test.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

// Runs as the first script of the document, so it sees only what was injected before it.
constexpr std::string_view kConfigProbe = R"((function () {
  var config = window.vornConfig;
  var seen = { type: typeof config, origin: self.origin };
  if (config && typeof config === 'object') {
    seen.config = config;
    seen.keys = Object.keys(config);
    seen.widthType = typeof config.width;
    seen.heightType = typeof config.height;
  }
  return seen;
})())";

struct EntryCase {
    const char* label;
    // Changes the entry, given the start address the fixture server assigned.
    std::function<void(Json& entry, const std::string& start_url)> change;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const EntryCase& c, std::ostream* out) {
    *out << c.label;
}

class PageConfigTest : public AppTest, public ::testing::WithParamInterface<EntryCase> {
  protected:
    FixtureServer frame_server_;  // another port: another origin
};

INSTANTIATE_TEST_SUITE_P(
    Entries, PageConfigTest,
    ::testing::Values(EntryCase{"packaged", [](Json&, const std::string&) {}},
                      // Written with a fraction and with a key the application does not know: the
                      // page gets the same number and only the ten members.
                      EntryCase{"fractional_width_and_unknown_key",
                                [](Json& entry, const std::string&) {
                                    entry["width"] = 1200.0;
                                    entry["title"] = "not a member";
                                }},
                      // A start address that needs escaping inside the injected script.
                      EntryCase{"url_needing_escapes",
                                [](Json& entry, const std::string& start_url) {
                                    entry["url"] =
                                        start_url + "?quote=\"&backslash=\\&tab=\t&accent=\xC3\xA9";
                                }}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(PageConfigTest, TopPageAndCrossOriginFrameSeeTheEntryBeforeTheirFirstScript) {
    frame_server_.serve("/frame.html", html_page(report_script("frame", kConfigProbe), ""));
    server_.serve("/top.html",
                  html_page(report_script("top", kConfigProbe),
                            "<iframe src=\"" + frame_server_.url("/frame.html") + "\"></iframe>"));
    Documents documents = documents_for(server_.url("/top.html"));
    GetParam().change(documents.window(), server_.url("/top.html"));
    const Json entry = documents.window();

    start(documents);

    for (const auto& [name, origin] :
         {std::pair{"top", server_.origin()}, std::pair{"frame", frame_server_.origin()}}) {
        SCOPED_TRACE(name);
        const FixtureServer& reporter = std::string_view(name) == "top" ? server_ : frame_server_;
        const auto seen = reporter.wait_for_report(name, kStartupTimeout);
        ASSERT_TRUE(seen) << "the " << name << " document never reported";
        EXPECT_EQ(seen->value("origin", ""), origin);
        ASSERT_EQ(seen->value("type", ""), "object") << seen->dump();

        std::vector<std::string> expected_keys(std::begin(kWindowEntryKeys),
                                               std::end(kWindowEntryKeys));
        EXPECT_EQ(seen->at("keys").get<std::vector<std::string>>(), expected_keys);
        EXPECT_EQ(seen->value("widthType", ""), "number");
        EXPECT_EQ(seen->value("heightType", ""), "number");
        const auto& config = seen->at("config");
        for (std::string_view key : kWindowEntryKeys) {
            const std::string member(key);
            ASSERT_TRUE(config.contains(member)) << member;
            // Numbers compare by value, so 1200 in the entry equals 1200.0 and vice versa.
            EXPECT_EQ(config.at(member), nlohmann::json::parse(entry.at(member).dump())) << member;
        }
    }
}

}  // namespace
}  // namespace halvik::e2e
