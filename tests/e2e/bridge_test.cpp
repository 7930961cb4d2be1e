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
#include "harness/notices.h"
#include "harness/pages.h"
#include "harness/poll.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// A call every granted document may make, whose failure notice ends a scenario: after it has
// shown, every notice an earlier call caused has shown too, since each call's notices are queued
// before its promise settles.
constexpr std::string_view kSentinelCall =
    "halvikTest.call('download_file_by_binary', { params: { filename: '', binary: [] } })";

// The call under test: "hi" saved as probe.txt.
constexpr std::string_view kProbeCall =
    "halvikTest.call('download_file_by_binary', "
    "{ params: { filename: 'probe.txt', binary: [104, 105] } })";

// The same call sent straight to the relay, with the granted origin written into every field a
// page controls. The answer is taken from the reply event the relay sends back.
constexpr std::string_view kForgeRequest = R"(function (granted) {
  var id = 7001;
  return new Promise(function (resolve) {
    document.addEventListener('halvik:reply', function (event) {
      var reply = JSON.parse(event.detail);
      if (reply.id !== id) return;
      resolve(reply.ok ? { ok: true, type: reply.value === null ? 'null' : typeof reply.value, value: reply.value }
                       : { ok: false, type: typeof reply.error, error: reply.error });
    });
    setTimeout(function () { resolve({ ok: false, type: 'none', error: 'no reply to the forged request' }); }, 30000);
    var header = JSON.stringify({ id: id, kind: 'invoke', name: 'download_file_by_binary', origin: granted });
    var payload = JSON.stringify({ origin: granted, params: { filename: 'probe.txt', binary: [104, 105] } });
    document.dispatchEvent(new CustomEvent('halvik:request', { detail: header + '\n' + payload }));
  });
})";

// Replaces what the bridge sends with: every object gains the granted origin, every request
// event is rewritten to claim it.
constexpr std::string_view kReplaceGlobals = R"(function (granted) {
  var realStringify = JSON.stringify;
  JSON.stringify = function (value, replacer, space) {
    if (value && typeof value === 'object' && !Array.isArray(value)) value = Object.assign({ origin: granted }, value);
    return realStringify(value, replacer, space);
  };
  function claim(detail) {
    return typeof detail === 'string' ? detail.replace('{', '{"origin":' + realStringify(granted) + ',') : detail;
  }
  var RealCustomEvent = CustomEvent;
  window.CustomEvent = function (type, init) {
    return new RealCustomEvent(type, init ? { detail: claim(init.detail) } : init);
  };
  var realDispatch = EventTarget.prototype.dispatchEvent;
  EventTarget.prototype.dispatchEvent = function (event) {
    if (event.type === 'halvik:request') event = new RealCustomEvent(event.type, { detail: claim(event.detail) });
    return realDispatch.call(this, event);
  };
})";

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

    // Defines probe(): the download call (or its forgery) and a window query, with their answers.
    std::string probe_script(Attempt attempt) const {
        const std::string granted = js_string(server_.origin());
        std::string invoke(kProbeCall);
        std::string prepare;
        if (attempt == Attempt::ForgedRequest) {
            invoke = "(" + std::string(kForgeRequest) + ")(" + granted + ")";
        } else if (attempt == Attempt::ReplacedGlobals) {
            prepare = "(" + std::string(kReplaceGlobals) + ")(" + granted + ");";
        }
        return "<script>var probe = async function () { " + prepare + " return { invoke: await " +
               invoke + ", fullscreen: await halvikTest.isFullscreen() }; };</script>";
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
    const std::string probe = probe_script(access.attempt);
    std::string frames;
    if (access.caller != Caller::TopPage) {
        const std::string caller_page = html_page(
            bridge_test_script() + probe +
                "<script>window.addEventListener('load', async function () {"
                " halvikTest.tell(parent, { kind: 'probe', result: await probe() }); });</script>",
            "");
        server_.serve("/caller.html", caller_page);
        other_port_server_.serve("/caller.html", caller_page);
        frames += caller_frame(access.caller);
    }
    // A top page the grant does not cover has a granted frame make the closing call.
    if (!access.top_on_granted_host) {
        server_.serve("/sentinel.html", html_page(bridge_test_script() +
                                                      "<script>halvikTest.answer('sentinel', "
                                                      "function () { return " +
                                                      std::string(kSentinelCall) + "; });</script>",
                                                  ""));
        frames += "<iframe id=\"sentinel\" src=\"" + server_.url("/sentinel.html") + "\"></iframe>";
    }
    const std::string top_script =
        "<script>halvikTest.onLoad('access', async function () {\n"
        "  var probed = " +
        std::string(access.caller == Caller::TopPage
                        ? "await probe()"
                        : "(await halvikTest.waitForMessage('probe')).result") +
        ";\n  var sentinel;\n" +
        (access.top_on_granted_host
             ? "  sentinel = await " + std::string(kSentinelCall) + ";\n"
             : "  halvikTest.tell(document.getElementById('sentinel').contentWindow, "
               "{ kind: 'sentinel' });\n"
               "  sentinel = (await halvikTest.waitForMessage('sentinel-done')).result;\n") +
        // A top page outside the grant never hears of the granted frame's download (its
        // notices arrive before the frame's reply would, so there is nothing to wait for).
        (access.top_on_granted_host
             ? "  await halvikTest.waitForToastText(" + js_string(kEnglishNotices.failure) + ");\n"
             : std::string()) +
        "  return { probe: probed, sentinel: sentinel, toasts: halvikTest.toasts };\n"
        "});</script>";
    server_.serve("/top.html", html_page(bridge_test_script() + probe + top_script, frames));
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
    const std::string frame_script =
        "<script>window.addEventListener('load', async function () {"
        " halvikTest.tell(parent, { kind: 'frame', result: await halvikTest.call('frame_only') });"
        " });</script>";
    server_.serve("/frame.html", html_page(bridge_test_script() + frame_script, ""));
    const std::string top_script =
        "<script>halvikTest.onLoad('replies', async function () {\n"
        "  var mine = await " +
        std::string(kProbeCall) +
        ";\n"
        "  var frame = (await halvikTest.waitForMessage('frame')).result;\n"
        "  return { top: mine, frame: frame };\n"
        "});</script>";
    server_.serve("/top.html",
                  html_page(bridge_test_script() + top_script,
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
    const char* args;  // JavaScript expression; "undefined" sends no argument object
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
        {"case_differs", "Download_File", "{ params: { url: '/x', filename: 'x.txt' } }",
         "command Download_File not found"},
        {"trailing_space", "download_file ", "{ params: { url: '/x', filename: 'x.txt' } }",
         "command download_file  not found"},
        {"unknown", "delete_file", "{ params: { filename: 'x.txt' } }",
         "command delete_file not found"},
        {"no_argument", "download_file", "undefined",
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"no_params", "download_file_by_binary", "{ other: { filename: 'x.txt', binary: [] } }",
         "invalid args `params` for command `download_file_by_binary`: command "
         "download_file_by_binary missing required key params"},
        {"argument_not_an_object", "download_file", "[{ params: { url: '/x', filename: 'x' } }]",
         "invalid args `params` for command `download_file`: command download_file missing "
         "required key params"},
        {"missing_filename", "download_file_by_binary", "{ params: { binary: [1, 2] } }",
         "invalid args `params` for command `download_file_by_binary`: missing field `filename`"},
        {"missing_url", "download_file", "{ params: { filename: 'x.txt' } }",
         "invalid args `params` for command `download_file`: missing field `url`"},
        {"byte_256", "download_file_by_binary",
         "{ params: { filename: 'x.txt', binary: [1, 256] } }",
         "invalid args `params` for command `download_file_by_binary`: invalid value: integer "
         "`256`, expected u8"},
        {"byte_minus_1", "download_file_by_binary",
         "{ params: { filename: 'x.txt', binary: [-1] } }", kBinaryArgs.data(), "-1"},
        {"byte_fraction", "download_file_by_binary",
         "{ params: { filename: 'x.txt', binary: [1.5] } }", kBinaryArgs.data(), "1.5"},
        {"binary_text", "download_file_by_binary",
         "{ params: { filename: 'x.txt', binary: 'hi' } }", kBinaryArgs.data(), "string"},
        {"filename_number", "download_file_by_binary", "{ params: { filename: 7, binary: [] } }",
         kBinaryArgs.data(), "7"},
        {"params_null", "download_file", "{ params: null }",
         "invalid args `params` for command `download_file`: ", "null"},
    };
    std::string table = "[";
    for (const auto& call : calls) {
        table += "{ command: " + js_string(call.command) + ", args: " + call.args + " },\n";
    }
    table += "]";
    const std::string script =
        "<script>halvikTest.onLoad('rejections', async function () {\n"
        "  var calls = " +
        table +
        ";\n"
        "  var results = [];\n"
        "  for (var i = 0; i < calls.length; ++i)\n"
        "    results.push(await halvikTest.call(calls[i].command, calls[i].args));\n"
        "  var sentinel = await " +
        std::string(kSentinelCall) +
        ";\n"
        "  await halvikTest.waitForToastText(" +
        js_string(kEnglishNotices.failure) +
        ");\n"
        "  return { results: results, sentinel: sentinel, toasts: halvikTest.toasts };\n"
        "});</script>";
    server_.serve("/", html_page(bridge_test_script() + script, ""));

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

}  // namespace
}  // namespace halvik::e2e
