// Downloads under load and under faults, with the real application: two hundred at once, half of
// them held open by the server, servers that stall, cut off or reset, and a Downloads folder on a
// disk that fills up. Every call ends with its file or with none, and with its two notices; the
// Downloads folder never shows a file that is not complete.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/app_test.h"
#include "harness/faulty_http_server.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/raw_tcp.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Ending = FaultyHttpServer::Ending;

// Bytes that start with their call's number, so a body given to the wrong file shows.
std::string body_for(int call, std::size_t size) {
    std::string bytes = "call " + std::to_string(call) + "|";
    bytes.reserve(bytes.size() + size);
    for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 31 + (i >> 10)) & 255);
    return bytes;
}

struct PlannedCall {
    std::string url;
    std::string filename;
    bool held = false;                 // the server holds it open until released
    std::optional<std::string> saved;  // the file's bytes when it succeeds
};

// A granted page that starts every call at once and reports on them (the fixture tells how).
std::string load_page(const std::vector<PlannedCall>& calls) {
    json planned = json::array();
    for (const auto& call : calls)
        planned.push_back({{"url", call.url}, {"filename", call.filename}, {"held", call.held}});
    return html_page(bridge_test_script() + fixture_script("download_fault_calls.js", planned), "");
}

// Every start comes before an end, and there is one start and one end per call.
void expect_notice_pairs(const json& toasts, std::size_t successes, std::size_t failures) {
    const auto texts = notice_texts(toasts);
    std::size_t started = 0;
    std::size_t succeeded = 0;
    std::size_t failed = 0;
    for (const auto& text : texts) {
        started += text == kEnglishNotices.start;
        succeeded += text == kEnglishNotices.success;
        failed += text == kEnglishNotices.failure;
        ASSERT_LE(succeeded + failed, started) << "an end before its start";
    }
    EXPECT_EQ(texts.size(), 2 * (successes + failures));
    EXPECT_EQ(started, successes + failures);
    EXPECT_EQ(succeeded, successes);
    EXPECT_EQ(failed, failures);
}

class DownloadLoadTest : public AppTest {
  protected:
    FaultyHttpServer faulty_;
};

// Two hundred calls at once: a quarter complete at once in sizes up to a mebibyte, a quarter
// fail at once (not found, cut off, reset, refused), and half are held open by the server, more
// than any small fixed set of threads could carry. While those are held, every other call ends
// and the window answers; once they are let go, half of them finish and half are cut short.
TEST_F(DownloadLoadTest, TwoHundredAtOnceEachEndWithItsFileOrNone) {
    constexpr int kCalls = 200;
    const std::size_t sizes[] = {0, 1, 1000, 65536 + 7, 1 << 20};
    const std::uint16_t refused_port = free_ports(1).front();
    std::vector<PlannedCall> calls;
    FileContents expected;
    std::size_t held = 0;
    for (int i = 0; i < kCalls; ++i) {
        PlannedCall call;
        const std::string path = "/file" + std::to_string(i);
        call.filename = "file" + std::to_string(i) + ".bin";
        switch (i % 4) {
            case 0: {
                call.saved = body_for(i, sizes[(i / 4) % std::size(sizes)]);
                server_.serve(path, *call.saved, "application/octet-stream");
                call.url = server_.url(path);
                break;
            }
            case 1:
                switch ((i / 4) % 4) {
                    case 0:
                        server_.serve_error(path, 404, "not here");
                        call.url = server_.url(path);
                        break;
                    case 1:
                        server_.serve_truncated(path, 100000, body_for(i, 5000));
                        call.url = server_.url(path);
                        break;
                    case 2:
                        faulty_.serve(path, body_for(i, 100000), 5000, Ending::Reset);
                        call.url = faulty_.url(path);
                        break;
                    default:
                        call.url = "http://127.0.0.1:" + std::to_string(refused_port) + path;
                        break;
                }
                break;
            case 2:
                call.saved = body_for(i, 200000);
                faulty_.serve(path, *call.saved, 70000, Ending::FinishWhenReleased);
                call.url = faulty_.url(path);
                call.held = true;
                break;
            default:
                faulty_.serve(path, body_for(i, 200000), 70000, Ending::CloseWhenReleased);
                call.url = faulty_.url(path);
                call.held = true;
                break;
        }
        held += call.held;
        if (call.saved) expected[call.filename] = *call.saved;
        calls.push_back(std::move(call));
    }
    server_.serve("/", load_page(calls));

    start(documents_for(server_.url("/")));
    ASSERT_TRUE(faulty_.wait_for_held(held, kScenarioTimeout))
        << "only " << faulty_.held() << " of " << held << " held transfers ever began";
    const auto while_held = server_.wait_for_report("while-held", kScenarioTimeout);
    ASSERT_TRUE(while_held) << "calls the server did not hold never ended while it held others";
    EXPECT_EQ(while_held->at("query"), (json{{"ok", true}, {"type", "boolean"}, {"value", false}}));
    // Only complete files are ever visible: the held halves are not.
    FileContents early_expected;
    for (const auto& call : calls)
        if (call.saved && !call.held) early_expected[call.filename] = *call.saved;
    EXPECT_EQ(file_differences(files_in(home_.downloads()), early_expected), "");

    faulty_.release();
    const auto report = server_.wait_for_report("downloads", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json& results = report->at("results");
    ASSERT_EQ(results.size(), calls.size());
    std::size_t successes = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE("call " + std::to_string(i) + " to " + calls[i].url);
        if (calls[i].saved) {
            EXPECT_EQ(results[i], (json{{"ok", true}, {"type", "null"}, {"value", nullptr}}));
            ++successes;
        } else {
            EXPECT_EQ(results[i].value("ok", true), false) << results[i].dump();
        }
    }
    expect_notice_pairs(report->at("toasts"), successes, calls.size() - successes);
    EXPECT_EQ(file_differences(files_in(home_.downloads()), expected), "");
}

// ---- a transfer that goes wrong half-way -------------------------------------------------------

struct FaultCase {
    const char* label;
    Ending ending;
};

void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.label;
}

class DownloadFaultTest : public AppTest, public ::testing::WithParamInterface<FaultCase> {
  protected:
    FaultyHttpServer faulty_;
};

INSTANTIATE_TEST_SUITE_P(Cases, DownloadFaultTest,
                         ::testing::Values(FaultCase{"reset_mid_body", Ending::Reset},
                                           FaultCase{"stalled_then_dropped",
                                                     Ending::CloseWhenReleased}),
                         [](const auto& info) { return std::string(info.param.label); });

// Through both ways a download starts: the command, and a link to an attachment that the web
// view downloads itself. Neither leaves a file, and each shows the failure notice.
TEST_P(DownloadFaultTest, LeavesNoFileAndShowsTheFailure) {
    const std::string body = body_for(0, 1 << 20);
    faulty_.serve("/command.bin", body, 300000, GetParam().ending);
    faulty_.serve("/attachment", body, 300000, GetParam().ending);
    const json urls{{"command", faulty_.url("/command.bin")},
                    {"attachment", faulty_.url("/attachment")}};
    server_.serve(
        "/",
        html_page(bridge_test_script() + fixture_script("download_fault_both_ways.js", urls), ""));

    start(documents_for(server_.url("/")));
    if (GetParam().ending == Ending::CloseWhenReleased) {
        ASSERT_TRUE(faulty_.wait_for_held(1, kScenarioTimeout)) << "the download never began";
        // A stall shows no file, whatever arrived before it.
        EXPECT_EQ(file_differences(files_in(home_.downloads()), {}), "");
        faulty_.release();
    }
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json& result = report->at("result");
    EXPECT_EQ(result.value("ok", true), false) << result.dump();
    EXPECT_EQ(result.value("error", "").rfind("Network Error: ", 0), 0u) << result.dump();
    expect_notice_pairs(report->at("toasts"), 0, 2);
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {}), "");
}

// ---- a full disk -------------------------------------------------------------------------------

// A small tmpfs mounted over a directory for as long as the object lives.
class SmallDisk {
  public:
    SmallDisk(const fs::path& at, std::size_t bytes) : at_(at) {
        fs::create_directories(at);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) != 0)
            why_not_ = std::strerror(errno);
    }
    ~SmallDisk() {
        if (why_not_.empty()) ::umount2(at_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    const std::string& why_not() const { return why_not_; }

  private:
    fs::path at_;
    std::string why_not_;
};

class FullDiskTest : public AppTest {};

// The Downloads folder on a 256 KiB disk that already holds a file: a mebibyte through either
// command, and an attachment the web view downloads, each fail with the notice and leave the
// disk as it was; a small file still fits afterwards, so nothing was left taking space.
TEST_F(FullDiskTest, ADownloadThatDoesNotFitFailsAndLeavesNothing) {
    SmallDisk disk(home_.downloads(), 256 * 1024);
    if (!disk.why_not().empty())
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.why_not() << ")";
    { std::ofstream(home_.downloads() / "kept.txt") << "already there"; }
    const std::string big = body_for(0, 1 << 20);
    server_.serve("/big.bin", big, "application/octet-stream");
    server_.serve_attachment("/attachment", "attachment.bin", big);
    server_.serve("/small.txt", "fits", "text/plain");
    server_.serve("/", html_page(bridge_test_script() + fixture_script("full_disk.js"), ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json no_space = {
        {"ok", false}, {"type", "string"}, {"error", "No space left on device (os error 28)"}};
    EXPECT_EQ(report->at("byUrl"), no_space);
    EXPECT_EQ(report->at("byBytes"), no_space);
    EXPECT_EQ(report->at("small"), (json{{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    expect_notice_pairs(report->at("toasts"), 1, 3);
    EXPECT_EQ(file_differences(files_in(home_.downloads()),
                               {{"kept.txt", "already there"}, {"small.txt", "fits"}}),
              "");
}

}  // namespace
}  // namespace halvik::e2e
