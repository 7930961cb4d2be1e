// The two download commands as a page uses them: what lands in the Downloads folder (exact
// bytes, never overwriting, never outside it, nothing left by a failure), what the page's
// promise receives, what request goes out for a URL, and the notices the user sees.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Neighbouring bytes differ and each kibibyte is offset from the one before, so a chunk that is
// lost, doubled or put out of order shows. The page builds the same with halvikPattern(size).
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + (i >> 10)) & 255);
    return bytes;
}

constexpr std::string_view kPatternScript =
    "<script>function halvikPattern(size) {\n"
    "  var bytes = new Uint8Array(size);\n"
    "  for (var i = 0; i < size; ++i) bytes[i] = (i * 31 + (i >> 10)) & 255;\n"
    "  return bytes;\n"
    "}</script>";

std::string every_byte_value() {
    std::string bytes;
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
    return bytes;
}

// A granted page that makes one call once loaded and reports the answer with the notices it
// caused (two for every call that reaches a command).
std::string one_call_page(std::string_view command, std::string_view args) {
    return html_page(bridge_test_script() + std::string(kPatternScript) +
                         "<script>halvikTest.onLoad('download', async function () {\n"
                         "  var result = await halvikTest.call(" +
                         js_string(command) + ", " + std::string(args) +
                         ");\n"
                         "  await halvikTest.waitForToasts(2);\n"
                         "  return { result: result, toasts: halvikTest.toasts };\n"
                         "});</script>",
                     "");
}

const json kResolvedWithNull = {{"ok", true}, {"type", "null"}, {"value", nullptr}};

// The call's answer and its notices: start, then success or failure. Returns the rejection text.
std::string expect_outcome(const json& report, bool succeeds) {
    const json& result = report.at("result");
    std::string error;
    if (succeeds) {
        EXPECT_EQ(result, kResolvedWithNull);
    } else {
        EXPECT_EQ(result.value("ok", true), false) << result.dump();
        EXPECT_EQ(result.value("type", ""), "string") << result.dump();
        error = result.value("error", "");
    }
    EXPECT_EQ(notice_texts(report.at("toasts")),
              (std::vector<std::string>{
                  std::string(kEnglishNotices.start),
                  std::string(succeeds ? kEnglishNotices.success : kEnglishNotices.failure)}));
    return error;
}

void put_files(const fs::path& dir, const FileContents& files) {
    for (const auto& [name, bytes] : files) write_text(dir, name, bytes);
}

// ---- download_file_by_binary ----------------------------------------------------------------

struct BinaryCase {
    const char* label;
    std::string args;  // the argument object in JavaScript; {outside} names a directory outside
                       // the Downloads folder
    FileContents existing;
    FileContents expected;  // the Downloads folder afterwards
    bool succeeds = true;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const BinaryCase& c, std::ostream* out) {
    *out << c.label;
}

std::string binary_args(std::string_view filename, std::string_view binary) {
    return "{ params: { filename: " + js_string(filename) + ", binary: " + std::string(binary) +
           " } }";
}

BinaryCase failing_name(const char* label, std::string filename) {
    return {label, binary_args(filename, "[1, 2, 3]"), {}, {}, false};
}

class BinaryDownloadTest : public AppTest, public ::testing::WithParamInterface<BinaryCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, BinaryDownloadTest,
    ::testing::Values(
        BinaryCase{"json_array_of_every_byte_value",
                   binary_args("bytes.bin",
                               "Array.from({ length: 256 }, function (_, i) { "
                               "return i; })"),
                   {},
                   {{"bytes.bin", every_byte_value()}}},
        BinaryCase{"uint8array_of_one_mebibyte",
                   binary_args("pattern.bin", "halvikPattern(1 << 20)"),
                   {},
                   {{"pattern.bin", pattern(1 << 20)}}},
        // Larger arrays go beside the call in chunks: the last one short, none aligned.
        BinaryCase{"uint8array_over_several_chunks",
                   binary_args("chunks.bin", "halvikPattern((9 << 20) + 7)"),
                   {},
                   {{"chunks.bin", pattern((9 << 20) + 7)}}},
        BinaryCase{"array_buffer_of_one_mebibyte",
                   binary_args("buffer.bin", "halvikPattern(1 << 20).buffer"),
                   {},
                   {{"buffer.bin", pattern(1 << 20)}}},
        BinaryCase{"large_view_into_a_larger_buffer",
                   binary_args("large-view.bin",
                               "new Uint8Array(halvikPattern(3 << 20).buffer, 1001, 2 << 20)"),
                   {},
                   {{"large-view.bin", pattern(3 << 20).substr(1001, 2 << 20)}}},
        // Only the bytes the view shows, not the whole buffer behind it.
        BinaryCase{"uint8array_view_into_a_larger_buffer",
                   binary_args("view.bin", "new Uint8Array(halvikPattern(64).buffer, 3, 5)"),
                   {},
                   {{"view.bin", pattern(64).substr(3, 5)}}},
        BinaryCase{"empty", binary_args("empty.txt", "[]"), {}, {{"empty.txt", ""}}},
        BinaryCase{"existing_name_gets_a_number",
                   binary_args("report.pdf", "[110, 101, 119]"),
                   {{"report.pdf", "original"}},
                   {{"report.pdf", "original"}, {"report-1.pdf", "new"}}},
        BinaryCase{"relative_directory_part_dropped",
                   binary_args("../x.txt", "[120]"),
                   {},
                   {{"x.txt", "x"}}},
        BinaryCase{"absolute_directory_part_dropped",
                   binary_args("{outside}/x.txt", "[120]"),
                   {},
                   {{"x.txt", "x"}}},
        BinaryCase{"spaces_and_accents_kept",
                   binary_args("r\xC3\xA9sum\xC3\xA9 2024.txt", "[114]"),
                   {},
                   {{"r\xC3\xA9sum\xC3\xA9 2024.txt", "r"}}},
        BinaryCase{"extra_keys_ignored",
                   "{ params: { filename: 'extra.txt', binary: [33], note: 'ignored' }, other: 1 }",
                   {},
                   {{"extra.txt", "!"}}},
        failing_name("empty_name", ""), failing_name("dot", "."), failing_name("dot_dot", ".."),
        failing_name("directory_without_name", "sub/"),
        failing_name("nul_in_name", std::string("a\0b.txt", 7))),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(BinaryDownloadTest, SavesExactlyTheBytesUnderAFreeNameInDownloads) {
    const BinaryCase& download = GetParam();
    const fs::path outside = home_.root() / "outside";
    fs::create_directories(outside);
    std::string args = download.args;
    if (const auto at = args.find("{outside}"); at != std::string::npos) {
        args.replace(at, 9, outside.string());
    }
    put_files(home_.downloads(), download.existing);
    server_.serve("/", one_call_page("download_file_by_binary", args));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();

    const std::string error = expect_outcome(*report, download.succeeds);
    if (!download.succeeds) {
        // Told by the command, after its start notice: not a decoding fault.
        EXPECT_FALSE(error.starts_with("invalid args")) << error;
        EXPECT_NE(error.find("name"), std::string::npos) << error;
    }
    EXPECT_EQ(file_differences(files_in(home_.downloads()), download.expected), "");
    EXPECT_EQ(file_differences(files_in(outside), {}), "");
    EXPECT_FALSE(fs::exists(home_.home() / "x.txt"));
}

// Large bytes go beside the call, posted by the bridge's own world to an address no page script
// knows or may post to: on a page whose policy lets it fetch only its own origin too.
class LargeBytesTest : public AppTest, public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Policies, LargeBytesTest, ::testing::Values("", "connect-src 'self'"),
                         [](const auto& info) {
                             return std::string(*info.param ? "own_origin_only" : "no_policy");
                         });

TEST_P(LargeBytesTest, GoBesideTheCallToAnAddressNoPageCanUse) {
    constexpr int kSize = (6 << 20) + 3;
    const std::string page = html_page(
        bridge_test_script() + std::string(kPatternScript) +
            "<script>halvikTest.onLoad('download', async function () {\n"
            "  var result = await halvikTest.call('download_file_by_binary', "
            "{ params: { filename: 'big.bin', binary: halvikPattern(" +
            std::to_string(kSize) +
            ") } });\n"
            "  await halvikTest.waitForToasts(2);\n"
            "  var forged = await fetch('halvik-bridge://bridge/' + '0'.repeat(32) + "
            "'/aa/0/3', { method: 'POST', body: new Uint8Array(3) })\n"
            "    .then(function (r) { return 'answered ' + r.status; }, String);\n"
            "  var seen = performance.getEntriesByType('resource').filter(function (e) {\n"
            "    return e.name.indexOf('halvik-bridge:') === 0; }).length;\n"
            "  return { result: result, toasts: halvikTest.toasts, forged: forged, seen: seen };\n"
            "});</script>",
        "");
    std::vector<std::pair<std::string, std::string>> headers;
    if (*GetParam()) headers.emplace_back("Content-Security-Policy", GetParam());
    server_.serve_with_headers("/", page, "text/html", headers);
    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    expect_outcome(*report, true);
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {{"big.bin", pattern(kSize)}}), "");
    EXPECT_FALSE(report->value("forged", "").starts_with("answered")) << report->dump();
    // Nor does the page learn the address from its own record of what it loaded.
    EXPECT_EQ(report->value("seen", -1), 0) << report->dump();
}

// ---- download_file ---------------------------------------------------------------------------

// A port on 127.0.0.1 that refuses connections for as long as the object lives: bound, so no
// one else gets it, but not listening.
class RefusingPort {
  public:
    RefusingPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (fd_ >= 0) ::close(fd_);
            throw std::runtime_error("cannot reserve a port on 127.0.0.1");
        }
        port_ = ntohs(address.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }

  private:
    int fd_;
    int port_ = 0;
};

struct Servers {
    FixtureServer& main;
    FixtureServer& other;
    int refusing_port;
    fs::path scratch;  // outside HOME
};

struct UrlCase {
    const char* label;
    // Serves what the case needs and returns the URL to download.
    std::function<std::string(Servers&)> prepare;
    std::string filename;
    FileContents existing;
    FileContents expected;  // the Downloads folder afterwards
    // nullptr: the call succeeds. Otherwise the rejection text starts with this, or is exactly
    // this when `exact`.
    const char* error = nullptr;
    bool exact = false;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const UrlCase& c, std::ostream* out) {
    *out << c.label;
}

// Serves a chain of `hops` redirects ending at a body on the main server; returns its start.
std::string redirect_chain(FixtureServer& server, int hops, std::string body) {
    const std::string prefix = "/chain" + std::to_string(hops) + "-";
    for (int hop = 0; hop < hops; ++hop) {
        server.serve_redirect(prefix + std::to_string(hop), prefix + std::to_string(hop + 1));
    }
    server.serve(prefix + std::to_string(hops), std::move(body), "text/plain");
    return server.url(prefix + "0");
}

constexpr const char* kNetworkError = "Network Error: ";
constexpr const char* kErrorPage = "<!DOCTYPE html><title>Sorry</title><p>Nothing here.</p>";

class UrlDownloadTest : public AppTest, public ::testing::WithParamInterface<UrlCase> {
  protected:
    FixtureServer other_server_;
    RefusingPort refusing_port_;
};

INSTANTIATE_TEST_SUITE_P(
    Cases, UrlDownloadTest,
    ::testing::Values(
        UrlCase{"binary_body_of_three_mebibytes",
                [](Servers& servers) {
                    servers.main.serve("/data.bin", pattern(3 << 20), "application/octet-stream");
                    return servers.main.url("/data.bin");
                },
                "data.bin",
                {},
                {{"data.bin", pattern(3 << 20)}}},
        // Through another origin and three kinds of redirect.
        UrlCase{"three_redirects",
                [](Servers& servers) {
                    servers.main.serve_redirect("/hop1", servers.other.url("/hop2"), 302);
                    servers.other.serve_redirect("/hop2", servers.main.url("/hop3"), 301);
                    servers.main.serve_redirect("/hop3", "/final", 307);
                    servers.main.serve("/final", "final body", "text/plain");
                    return servers.main.url("/hop1");
                },
                "saved.txt",
                {},
                {{"saved.txt", "final body"}}},
        UrlCase{"ten_redirects",
                [](Servers& servers) { return redirect_chain(servers.main, 10, "after ten"); },
                "ten.txt",
                {},
                {{"ten.txt", "after ten"}}},
        UrlCase{"eleven_redirects",
                [](Servers& servers) { return redirect_chain(servers.main, 11, "after eleven"); },
                "eleven.txt",
                {},
                {},
                kNetworkError},
        // An error page is not the file, however much it says.
        UrlCase{"not_found",
                [](Servers& servers) {
                    servers.main.serve_error("/missing.pdf", 404, kErrorPage);
                    return servers.main.url("/missing.pdf");
                },
                "missing.pdf",
                {},
                {},
                "HTTP Error: 404 Not Found",
                true},
        UrlCase{"server_error",
                [](Servers& servers) {
                    servers.main.serve_error("/broken.pdf", 500, kErrorPage);
                    return servers.main.url("/broken.pdf");
                },
                "broken.pdf",
                {},
                {},
                "HTTP Error: 500 Internal Server Error",
                true},
        UrlCase{"connection_refused",
                [](Servers& servers) {
                    return "http://127.0.0.1:" + std::to_string(servers.refusing_port) + "/a.bin";
                },
                "a.bin",
                {},
                {},
                kNetworkError},
        // Half of the announced body, then the connection closes: the half already written
        // must not stay behind.
        UrlCase{"body_cut_off",
                [](Servers& servers) {
                    servers.main.serve_truncated("/cut.bin", 2 << 20, pattern(1 << 20));
                    return servers.main.url("/cut.bin");
                },
                "cut.bin",
                {},
                {},
                kNetworkError},
        UrlCase{"existing_name_gets_a_number",
                [](Servers& servers) {
                    servers.main.serve("/new.pdf", "new", "application/pdf");
                    return servers.main.url("/new.pdf");
                },
                "report.pdf",
                {{"report.pdf", "original"}},
                {{"report.pdf", "original"}, {"report-1.pdf", "new"}}},
        // The command fetches from the network only, never a local file.
        UrlCase{"file_url",
                [](Servers& servers) {
                    write_text(servers.scratch, "secret.txt", "local secret");
                    return "file://" + (servers.scratch / "secret.txt").string();
                },
                "secret.txt",
                {},
                {},
                kNetworkError},
        UrlCase{"relative_url",
                [](Servers&) { return std::string("just/a/path.txt"); },
                "path.txt",
                {},
                {},
                ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(UrlDownloadTest, SavesTheFinalBodyOrNothing) {
    const UrlCase& download = GetParam();
    Servers servers{server_, other_server_, refusing_port_.port(), home_.root()};
    const std::string url = download.prepare(servers);
    put_files(home_.downloads(), download.existing);
    server_.serve("/", one_call_page("download_file",
                                     "{ params: { url: " + js_string(url) +
                                         ", filename: " + js_string(download.filename) + " } }"));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();

    const std::string error = expect_outcome(*report, download.error == nullptr);
    if (download.error && download.exact) {
        EXPECT_EQ(error, download.error);
    } else if (download.error) {
        EXPECT_TRUE(error.starts_with(download.error)) << error;
        EXPECT_GT(error.size(), std::string_view(download.error).size()) << error;
    }
    EXPECT_EQ(file_differences(files_in(home_.downloads()), download.expected), "");
}

class DownloadRequestTest : public AppTest {};

// A download the page asks for is fetched as following the page's link would be: with the
// page's cookies for that address (those the page's script set and HttpOnly ones the server
// set), by the browser's rules for domain, path and SameSite, and the page's address as Referer
// (only its origin for another origin). A signed-in file therefore downloads as the file, not
// as the sign-in page. Cookies of another host or path stay out; nothing else of the page goes.
TEST_F(DownloadRequestTest, CarriesThePagesCookiesForTheAddressAndItsReferer) {
    const std::string page_host = server_.origin();
    // The same server under another host name: cookies tell hosts apart, not ports.
    const std::string other_host = "http://localhost:" + std::to_string(server_.port());
    server_.serve("/other-start",
                  html_page("", fixture_script("download_cookies_first_page.js",
                                               json(page_host + "/app?view=1#top"))));
    server_.serve_with_headers("/sign-in", "signed in", "text/plain",
                               {{"Set-Cookie", "session=s3cret; Path=/; HttpOnly"}});
    server_.serve_signed_in("/files/report.pdf", "the report", {"visible=1", "session=s3cret"});
    server_.serve_signed_in("/files/other.txt", "the other host's file", {"other_host=1"});
    server_.serve_redirect("/files/hop", other_host + "/files/landed.txt");
    server_.serve_signed_in("/files/landed.txt", "landed elsewhere", {"other_host=1"});
    server_.serve("/app",
                  html_page(bridge_test_script() + fixture_script("download_cookies.js",
                                                                  json{{"otherHost", other_host}}),
                            ""));

    start(documents_for(other_host + "/other-start"));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    for (const auto& result : report->at("results")) EXPECT_EQ(result, kResolvedWithNull);
    // The session cookie is out of the page script's reach.
    EXPECT_EQ(report->value("scriptSees", ""), "visible=1") << report->dump();
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {{"report.pdf", "the report"},
                                                             {"other.txt", "the other host's file"},
                                                             {"landed.txt", "landed elsewhere"}}),
              "");

    struct Sent {
        const char* path;
        std::vector<std::string> cookies;
        std::string referer;
    };
    const std::string page = page_host + "/app?view=1";
    const Sent sent[] = {
        {"/files/report.pdf", {"session=s3cret", "visible=1"}, page},
        // Another host (and another site): its own cookies, the Strict one left out.
        {"/files/other.txt", {"other_host=1"}, page_host + "/"},
        // Each request of a redirect carries what its own address gets.
        {"/files/hop", {"session=s3cret", "visible=1"}, page},
        {"/files/landed.txt", {"other_host=1"}, page_host + "/"},
    };
    for (const Sent& expected : sent) {
        SCOPED_TRACE(expected.path);
        const auto request = server_.wait_for_request(expected.path, kSettleTimeout);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->cookies(), expected.cookies);
        EXPECT_EQ(request->header("Referer"), expected.referer);
        EXPECT_EQ(request->header("Accept"), "*/*");
        for (const char* absent : {"User-Agent", "Origin", "Authorization"}) {
            EXPECT_EQ(request->header(absent), std::nullopt) << absent;
        }
    }
}

// ---- both commands ---------------------------------------------------------------------------

class ConcurrentDownloadTest : public AppTest {};

// Twenty calls for the same name at once: each gets a file of its own and no content is lost,
// mixed or written twice.
TEST_F(ConcurrentDownloadTest, SameNameAtOnceGivesDistinctFiles) {
    constexpr int kCalls = 20;
    std::multiset<std::string> payloads;
    for (int i = 0; i < kCalls; ++i) {
        payloads.insert("payload " + std::to_string(i) + " " + std::string(i * 4096, 'x'));
    }
    server_.serve("/",
                  html_page(bridge_test_script() + fixture_script("concurrent_downloads.js"), ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("download", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    for (const auto& result : report->at("results")) EXPECT_EQ(result, kResolvedWithNull);

    const FileContents files = files_in(home_.downloads());
    std::set<std::string> expected_names{"report.txt"};
    for (int i = 1; i < kCalls; ++i) expected_names.insert("report-" + std::to_string(i) + ".txt");
    std::set<std::string> names;
    std::multiset<std::string> contents;
    for (const auto& [name, bytes] : files) {
        names.insert(name);
        contents.insert(bytes);
    }
    EXPECT_EQ(names, expected_names);
    EXPECT_TRUE(contents == payloads) << "the files do not hold the twenty payloads";

    // Every call shows its start before its end, so no prefix has more ends than starts.
    const auto texts = notice_texts(report->at("toasts"));
    ASSERT_EQ(texts.size(), 2u * kCalls);
    int started = 0;
    int ended = 0;
    for (const auto& text : texts) {
        if (text == kEnglishNotices.start) ++started;
        if (text == kEnglishNotices.success) ++ended;
        EXPECT_LE(ended, started);
    }
    EXPECT_EQ(started, kCalls);
    EXPECT_EQ(ended, kCalls);
}

// ---- notices ---------------------------------------------------------------------------------

struct NoticeCase {
    const char* label;
    std::optional<std::string> lang;  // nullopt: LANG is not set
    NoticeTexts texts;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.label;
}

class DownloadNoticeTest : public AppTest, public ::testing::WithParamInterface<NoticeCase> {};

INSTANTIATE_TEST_SUITE_P(Languages, DownloadNoticeTest,
                         ::testing::Values(NoticeCase{"lang_unset", std::nullopt, kEnglishNotices},
                                           NoticeCase{"lang_c", "C", kEnglishNotices},
                                           NoticeCase{"lang_zh_cn", "zh_CN.UTF-8", kChineseNotices},
                                           NoticeCase{"lang_zh_tw", "zh_TW.UTF-8", kChineseNotices},
                                           // Only a lower-case "zh" chooses Chinese.
                                           NoticeCase{"lang_upper_case_zh", "ZH_CN.UTF-8",
                                                      kEnglishNotices}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(DownloadNoticeTest, EachCallShowsStartThenOutcomeInTheLanguageOfLang) {
    const NoticeCase& notice = GetParam();
    server_.serve("/", html_page(bridge_test_script() + fixture_script("download_notices.js"), ""));

    AppLaunch launch;
    launch.lang = notice.lang;
    start(documents_for(server_.url("/")), launch);
    const auto report = server_.wait_for_report("notices", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    EXPECT_EQ(report->value("saved", json()), kResolvedWithNull);
    EXPECT_EQ(report->at("failed").value("ok", true), false);

    const json& toasts = report->at("toasts");
    EXPECT_EQ(notice_texts(toasts),
              (std::vector<std::string>{
                  std::string(notice.texts.start), std::string(notice.texts.success),
                  std::string(notice.texts.start), std::string(notice.texts.failure)}));
    for (const auto& toast : toasts) {
        EXPECT_EQ(toast.value("style", ""), kToastStyle);
        EXPECT_EQ(toast.value("html", ""), toast.value("text", "")) << "a notice holds plain text";
    }
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {{"note.txt", "n"}}), "");
}

}  // namespace
}  // namespace halvik::e2e
