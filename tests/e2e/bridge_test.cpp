// Who may use the page bridge, and what a page hears back from the dispatcher. The grant is for
// the host 127.0.0.1 in the main window; a frame of any other host, or one without an origin,
// is refused whatever it does to its own globals, and a refused call changes nothing: no
// notice, no file.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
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

using nlohmann::json;

// The documents' scripts: the probe call, its forgeries and the sentinel call that ends a
// scenario are in the fixture.
std::string scenario_script(json params) {
    return bridge_test_script() + fixture_script("bridge_scenarios.js", params);
}

enum class Caller {
    TopPage,
    SameOriginFrame,
    OtherPortFrame,  // 127.0.0.1 on the second server's port
    OtherHostFrame,  // localhost: the same server under another host name
    SandboxedFrame,  // sandbox="allow-scripts": origin "null"
};

enum class Attempt {
    PlainCall,
    ReplacedGlobals,  // the document replaces JSON.stringify, CustomEvent and dispatchEvent first
    ForgedRequest,    // the document sends its own request event claiming the granted origin
};

std::string_view attempt_name(Attempt attempt) {
    switch (attempt) {
        case Attempt::ReplacedGlobals:
            return "replaced-globals";
        case Attempt::ForgedRequest:
            return "forged-request";
        case Attempt::PlainCall:
            break;
    }
    return "plain-call";
}

struct AccessCase {
    const char* label;
    bool top_on_granted_host;
    Caller caller;
    Attempt attempt;
    bool served;
};

// Names the case in gtest output instead of dumping its bytes.
void PrintTo(const AccessCase& c, std::ostream* out) {
    *out << c.label;
}

class BridgeAccessTest : public AppTest, public ::testing::WithParamInterface<AccessCase> {
  protected:
    // The same server under a host name the grant does not name.
    std::string other_host_url(std::string_view path) const {
        return "http://localhost:" + std::to_string(server_.port()) + std::string(path);
    }

    // What the documents that run the probe need to know of it.
    json probe_params(Attempt attempt) const {
        return {{"attempt", attempt_name(attempt)}, {"granted", server_.origin()}};
    }

    // The frame that runs the probe and tells the top page its answers.
    std::string caller_frame(Caller caller) const {
        switch (caller) {
            case Caller::SameOriginFrame:
                return "<iframe src=\"" + server_.url("/caller.html") + "\"></iframe>";
            case Caller::OtherPortFrame:
                return "<iframe src=\"" + other_port_server_.url("/caller.html") + "\"></iframe>";
            case Caller::OtherHostFrame:
                return "<iframe src=\"" + other_host_url("/caller.html") + "\"></iframe>";
            case Caller::SandboxedFrame:
                return "<iframe sandbox=\"allow-scripts\" src=\"" + server_.url("/caller.html") +
                       "\"></iframe>";
            case Caller::TopPage:
                break;
        }
        return "";
    }

    FixtureServer other_port_server_;
};

INSTANTIATE_TEST_SUITE_P(
    Callers, BridgeAccessTest,
    ::testing::Values(
        AccessCase{"top_page", true, Caller::TopPage, Attempt::PlainCall, true},
        AccessCase{"same_origin_frame", true, Caller::SameOriginFrame, Attempt::PlainCall, true},
        // The grant names a host, not an origin: another port of that host is the same host.
        AccessCase{"other_port_frame", true, Caller::OtherPortFrame, Attempt::PlainCall, true},
        AccessCase{"other_host_frame", true, Caller::OtherHostFrame, Attempt::PlainCall, false},
        AccessCase{"sandboxed_frame", true, Caller::SandboxedFrame, Attempt::PlainCall, false},
        AccessCase{"other_host_top_page", false, Caller::TopPage, Attempt::PlainCall, false},
        AccessCase{"other_host_frame_replacing_globals", true, Caller::OtherHostFrame,
                   Attempt::ReplacedGlobals, false},
        AccessCase{"other_host_frame_forging_request", true, Caller::OtherHostFrame,
                   Attempt::ForgedRequest, false},
        AccessCase{"sandboxed_frame_forging_request", true, Caller::SandboxedFrame,
                   Attempt::ForgedRequest, false},
        // The bridge keeps what it captured before the page ran, so the granted page still works.
        AccessCase{"top_page_replacing_globals", true, Caller::TopPage, Attempt::ReplacedGlobals,
                   true}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(BridgeAccessTest, OnlyDocumentsOfTheGrantedHostAreServed) {
    const AccessCase& access = GetParam();
    const json probe = probe_params(access.attempt);
    std::string frames;
    if (access.caller != Caller::TopPage) {
        json caller = probe;
        caller["role"] = "caller";
        const std::string caller_page = html_page(scenario_script(caller), "");
        server_.serve("/caller.html", caller_page);
        other_port_server_.serve("/caller.html", caller_page);
        frames += caller_frame(access.caller);
    }
    // A top page the grant does not cover has a granted frame make the closing call.
    if (!access.top_on_granted_host) {
        server_.serve("/sentinel.html", html_page(scenario_script({{"role", "sentinel"}}), ""));
        frames += "<iframe id=\"sentinel\" src=\"" + server_.url("/sentinel.html") + "\"></iframe>";
    }
    json top = probe;
    top.update({{"role", "top"},
                {"probeInFrame", access.caller != Caller::TopPage},
                {"topOnGrantedHost", access.top_on_granted_host},
                {"failureNotice", kEnglishNotices.failure}});
    server_.serve("/top.html", html_page(scenario_script(top), frames));
    const std::string top_url =
        access.top_on_granted_host ? server_.url("/top.html") : other_host_url("/top.html");

    start(documents_for(top_url));
    const auto report = server_.wait_for_report("access", kScenarioTimeout);
    ASSERT_TRUE(report) << "the top page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json& invoked = report->at("probe").at("invoke");
    const json& fullscreen = report->at("probe").at("fullscreen");

    const auto& notices = kEnglishNotices;
    if (access.served) {
        EXPECT_EQ(invoked, json({{"ok", true}, {"type", "null"}, {"value", nullptr}}));
        EXPECT_EQ(fullscreen, json({{"ok", true}, {"type", "boolean"}, {"value", false}}));
        EXPECT_EQ(
            notice_texts(report->at("toasts")),
            (std::vector<std::string>{std::string(notices.start), std::string(notices.success),
                                      std::string(notices.start), std::string(notices.failure)}));
        EXPECT_EQ(file_differences(files_in(home_.downloads()), {{"probe.txt", "hi"}}), "");
    } else {
        for (const json* refused : {&invoked, &fullscreen}) {
            EXPECT_EQ(refused->value("ok", true), false) << refused->dump();
            EXPECT_EQ(refused->value("type", ""), "string") << refused->dump();
            EXPECT_TRUE(refused->value("error", "").starts_with("not allowed: "))
                << refused->dump();
        }
        // Only the closing call's notices: the refused call showed nothing. They reach the top
        // document only while it belongs to the granted host.
        const auto expected =
            access.top_on_granted_host
                ? std::vector<std::string>{std::string(notices.start), std::string(notices.failure)}
                : std::vector<std::string>{};
        EXPECT_EQ(notice_texts(report->at("toasts")), expected);
        EXPECT_EQ(file_differences(files_in(home_.downloads()), {}), "");
    }
    EXPECT_EQ(report->at("sentinel").value("ok", true), false) << report->dump();
}

class BridgeCallTest : public AppTest {};

// The top page and a same-origin frame both number their calls from 1: each promise still gets
// the answer to its own document's call, not the other one's.
TEST_F(BridgeCallTest, RepliesReachTheDocumentThatCalled) {
    server_.serve("/frame.html", html_page(scenario_script({{"role", "frame"}}), ""));
    server_.serve("/top.html",
                  html_page(scenario_script({{"role", "replies"}}),
                            "<iframe src=\"" + server_.url("/frame.html") + "\"></iframe>"));

    start(documents_for(server_.url("/top.html")));
    const auto report = server_.wait_for_report("replies", kScenarioTimeout);
    ASSERT_TRUE(report) << "the top page never reported";
    EXPECT_EQ(report->value("top", json()),
              json({{"ok", true}, {"type", "null"}, {"value", nullptr}}));
    EXPECT_EQ(report->value("frame", json()),
              json({{"ok", false}, {"type", "string"}, {"error", "command frame_only not found"}}));
}

struct RejectedCall {
    const char* label;
    const char* command;
    const char* args;  // JSON; nullptr sends no argument object
    const char* error;
    // nullptr: `error` is the whole rejection text. Otherwise the decoder's own wording follows
    // `error` and has to name this.
    const char* mentions = nullptr;
};

constexpr std::string_view kBinaryArgs =
    "invalid args `params` for command `download_file_by_binary`: ";

// Nothing the dispatcher refuses gets as far as a notice or a file.
TEST_F(BridgeCallTest, DispatcherRejectionsReachThePageAndChangeNothing) {
    const std::vector<RejectedCall> calls = {
        {"case_differs", "Download_File", R"({ "params": { "url": "/x", "filename": "x.txt" } })",
         "command Download_File not found"},
        {"trailing_space", "download_file ",
         R"({ "params": { "url": "/x", "filename": "x.txt" } })",
         "command download_file  not found"},
        {"unknown", "delete_file", R"({ "params": { "filename": "x.txt" } })",
         "command delete_file not found"},
        {"no_argument", "download_file", nullptr,
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"no_params", "download_file_by_binary",
         R"({ "other": { "filename": "x.txt", "binary": [] } })",
         "invalid args `params` for command `download_file_by_binary`: command "
         "download_file_by_binary missing required key params"},
        {"argument_not_an_object", "download_file",
         R"([{ "params": { "url": "/x", "filename": "x" } }])",
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"missing_filename", "download_file_by_binary", R"({ "params": { "binary": [1, 2] } })",
         "invalid args `params` for command `download_file_by_binary`: missing field `filename`"},
        {"missing_url", "download_file", R"({ "params": { "filename": "x.txt" } })",
         "invalid args `params` for command `download_file`: missing field `url`"},
        {"byte_256", "download_file_by_binary",
         R"({ "params": { "filename": "x.txt", "binary": [1, 256] } })",
         "invalid args `params` for command `download_file_by_binary`: invalid value: integer "
         "`256`, expected u8"},
        {"byte_minus_1", "download_file_by_binary",
         R"({ "params": { "filename": "x.txt", "binary": [-1] } })", kBinaryArgs.data(), "-1"},
        {"byte_fraction", "download_file_by_binary",
         R"({ "params": { "filename": "x.txt", "binary": [1.5] } })", kBinaryArgs.data(), "1.5"},
        {"binary_text", "download_file_by_binary",
         R"({ "params": { "filename": "x.txt", "binary": "hi" } })", kBinaryArgs.data(), "string"},
        {"filename_number", "download_file_by_binary",
         R"({ "params": { "filename": 7, "binary": [] } })", kBinaryArgs.data(), "7"},
        {"params_null", "download_file", R"({ "params": null })",
         "invalid args `params` for command `download_file`: ", "null"},
    };
    json table = json::array();
    for (const auto& call : calls) {
        table.push_back(json{{"command", call.command}});
        if (call.args) table.back()["args"] = json::parse(call.args);
    }
    server_.serve("/", html_page(scenario_script({{"role", "rejections"},
                                                  {"calls", table},
                                                  {"failureNotice", kEnglishNotices.failure}}),
                                 ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("rejections", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json& results = report->at("results");
    ASSERT_EQ(results.size(), calls.size()) << report->dump();
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(calls[i].label);
        const json& result = results[i];
        EXPECT_EQ(result.value("ok", true), false) << result.dump();
        EXPECT_EQ(result.value("type", ""), "string") << result.dump();
        const std::string error = result.value("error", "");
        if (calls[i].mentions == nullptr) {
            EXPECT_EQ(error, calls[i].error);
        } else {
            EXPECT_TRUE(error.starts_with(calls[i].error) &&
                        error.find(calls[i].mentions, std::strlen(calls[i].error)) !=
                            std::string::npos)
                << error;
        }
    }
    EXPECT_EQ(notice_texts(report->at("toasts")),
              (std::vector<std::string>{std::string(kEnglishNotices.start),
                                        std::string(kEnglishNotices.failure)}));
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {}), "");
}

struct PageApiRequest {
    const char* label;
    const char* operation;  // the header's kind and name: "window is_fullscreen"
    const char* payload;    // the text after the header line
    json answer;            // {ok, type, value} or {ok, type, error}
};

json rejected(std::string_view error) {
    return {{"ok", false}, {"type", "string"}, {"error", error}};
}

// The window and shell operations answer a granted page, whatever it sends them: the answer or a
// sentence that names what is wrong. Sent straight to the relay, as the page's half never sends
// a bad argument itself.
TEST_F(BridgeCallTest, PageApiAnswersAndRejectsWhatItCannotServe) {
    const json done = {{"ok", true}, {"type", "null"}, {"value", nullptr}};
    const json windowed = {{"ok", true}, {"type", "boolean"}, {"value", false}};
    const json needs_boolean = rejected("set_fullscreen needs a boolean `fullscreen`");
    const json needs_url = rejected("open needs a string `url`");
    const std::vector<PageApiRequest> requests = {
        {"is_fullscreen", "window is_fullscreen", "", windowed},
        {"set_fullscreen_false", "window set_fullscreen", R"({"fullscreen":false,"x":1})", done},
        {"set_fullscreen_no_member", "window set_fullscreen", "{}", needs_boolean},
        {"set_fullscreen_text", "window set_fullscreen", R"({"fullscreen":"yes"})", needs_boolean},
        {"set_fullscreen_not_json", "window set_fullscreen", R"({"fullscreen":tru)", needs_boolean},
        {"set_fullscreen_no_payload", "window set_fullscreen", "", needs_boolean},
        {"unknown_window_operation", "window close_all", "{}",
         rejected("window operation close_all not found")},
        {"unknown_shell_operation", "shell run", R"({"url":"https://a.example/"})",
         rejected("shell operation not found")},
        {"open_no_url", "shell open", "{}", needs_url},
        {"open_url_number", "shell open", R"({"url":5})", needs_url},
        {"open_file", "shell open", R"({"url":"file:///etc/passwd"})",
         rejected("refused to open \"file:///etc/passwd\": only http, https, mailto and tel "
                  "addresses are opened")},
        {"still_windowed", "window is_fullscreen", "null", windowed},
    };
    json table = json::array();
    for (const auto& request : requests)
        table.push_back({{"operation", request.operation}, {"payload", request.payload}});
    server_.serve("/", html_page(scenario_script({{"role", "page-api"}, {"requests", table}}), ""));

    start(documents_for(server_.url("/")));
    const auto report = server_.wait_for_report("page-api", kScenarioTimeout);
    ASSERT_TRUE(report) << "the page never reported";
    ASSERT_FALSE(report->contains("error")) << report->dump();
    const json& results = report->at("results");
    ASSERT_EQ(results.size(), requests.size()) << report->dump();
    for (std::size_t i = 0; i < requests.size(); ++i)
        EXPECT_EQ(results[i], requests[i].answer) << requests[i].label;
}

}  // namespace
}  // namespace halvik::e2e
