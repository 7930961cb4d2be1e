// A frame of a host without a grant, inside the granted page, turns the bridge against the
// application: thousands of small byte arrays at once, a gigabyte of them on a call it knows
// will be refused, a call text of hundreds of megabytes. The application runs with the file
// limit desktops commonly set (1024). None of it may cost the application open files, threads,
// disk or memory beyond a small bound, and the granted page still saves afterwards. The figures
// are read from outside, in /proc, while the attack runs.
#include <gtest/gtest.h>

#include <cstdlib>

#include <filesystem>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/process_figures.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::size_t kSaveBytes = std::size_t{1} << 20;
// Long enough for a gigabyte to cross the bridge when it is let through.
constexpr std::chrono::milliseconds kAttackTimeout = 120s;

// As pattern() in the fixture.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 10)) & 255);
    return bytes;
}

struct HostileCase {
    const char* label;
    json attack;          // the foreign frame's parameters besides its role
    const char* refusal;  // what every answer to the frame's calls starts with
};

void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.label;
}

class HostileFrameTest : public AppTest, public ::testing::WithParamInterface<HostileCase> {
  protected:
    // The same server under another host name: another origin, outside the grant.
    std::string foreign_url(std::string_view path) const {
        return "http://localhost:" + std::to_string(server_.port()) + std::string(path);
    }
};

INSTANTIATE_TEST_SUITE_P(
    Attacks, HostileFrameTest,
    ::testing::Values(
        HostileCase{"upload_flood", {{"attack", "flood"}, {"count", 3000}}, "not allowed: "},
        HostileCase{"disk_filler", {{"attack", "diskFill"}}, "not a bridge call"},
        HostileCase{"long_call_text",
                    {{"attack", "longText"}, {"textBytes", 300'000'000}},
                    "not allowed: "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(HostileFrameTest, CostsTheApplicationNothingAndTheGrantedPageStillSaves) {
    json foreign = GetParam().attack;
    foreign["role"] = "foreign";
    server_.serve(
        "/foreign.html",
        html_page(bridge_test_script() + fixture_script("hostile_frame.js", foreign), ""));
    server_.serve("/file.txt", "file bytes", "application/octet-stream");
    const json top = {
        {"role", "top"}, {"saveBytes", kSaveBytes}, {"fileUrl", server_.url("/file.txt")}};
    server_.serve("/", html_page(bridge_test_script() + fixture_script("hostile_frame.js", top),
                                 "<iframe id=\"foreign\" src=\"" + foreign_url("/foreign.html") +
                                     "\"></iframe>"));

    AppLaunch launch;
    launch.wrapper = {"/usr/bin/prlimit", "--nofile=1024:1024", "--"};
    AppProcess& app = start(documents_for(server_.url("/")), launch);
    const fs::path downloads = fs::canonical(home_.downloads());

    ASSERT_TRUE(server_.wait_for_report("ready", kScenarioTimeout)) << "the page never loaded";
    const ProcessFigures before = process_figures(app.pid(), downloads);
    server_.serve("/go", "go", "text/plain");

    // The largest of each figure while the attack and the saves run.
    ProcessFigures peak = before;
    std::optional<json> report;
    const auto deadline = std::chrono::steady_clock::now() + kAttackTimeout;
    while (!report && std::chrono::steady_clock::now() < deadline) {
        peak.keep_largest(process_figures(app.pid(), downloads));
        report = server_.wait_for_report("saved", 50ms);
    }
    const ProcessFigures after = process_figures(app.pid(), downloads);
    peak.keep_largest(after);
    std::cout << "before: " << before.describe() << "\npeak:   " << peak.describe()
              << "\nafter:  " << after.describe() << "\n";
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();

    // Every call of the frame was refused, as any call of a host without a grant is, or any
    // call the bridge cannot take apart.
    const json& attack = report->at("attack");
    ASSERT_FALSE(attack.contains("error")) << attack.dump();
    EXPECT_EQ(attack.value("refused", -1), attack.value("sent", -2)) << attack.dump();
    for (const json& error : attack.at("errors"))
        EXPECT_TRUE(error.get<std::string>().starts_with(GetParam().refusal)) << attack.dump();

    // The granted page saves as ever.
    const json resolved = {{"ok", true}, {"type", "null"}, {"value", nullptr}};
    EXPECT_EQ(report->at("binary"), resolved);
    EXPECT_EQ(report->at("file"), resolved);
    EXPECT_EQ(notice_texts(report->at("toasts")),
              (std::vector<std::string>{
                  std::string(kEnglishNotices.start), std::string(kEnglishNotices.success),
                  std::string(kEnglishNotices.start), std::string(kEnglishNotices.success)}));
    EXPECT_EQ(file_differences(files_in(home_.downloads()),
                               {{"after.bin", pattern(kSaveBytes)}, {"after.txt", "file bytes"}}),
              "");

    // A few files and threads come and go with the saves themselves; the attack adds none. The
    // only unnamed file is the save's own megabyte on its way to its name.
    EXPECT_LE(peak.open_files, before.open_files + 32);
    EXPECT_LE(peak.threads, before.threads + 16);
    EXPECT_LE(peak.unnamed_bytes, 2 * kMiB);
    EXPECT_EQ(after.unnamed_files, 0U);
    // The frame's bytes never pile up in this process.
    // AddressSanitizer's quarantine holds freed chunks back by design, so there the bound on
    // memory says nothing about the application; files, threads and disk still hold.
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        EXPECT_LE(peak.peak_resident, before.peak_resident + 128 * kMiB);
    }
}

}  // namespace
}  // namespace halvik::e2e
