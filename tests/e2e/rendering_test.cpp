// How pages render, read from outside: the environment the web process was started with (what
// the application chose for WebKit, and that a variable the user set stays as set), a WebGL
// page that reads back what it drew, and the real whiteboard drawn on, in software and in GPU
// mode. This machine has no render node, so the automatic choice is software here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "harness/app_test.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/whiteboard.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

using nlohmann::json;

// The environment a process was started with.
std::map<std::string, std::string> start_environment(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::map<std::string, std::string> variables;
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        const auto equals = entry.find('=');
        if (equals != std::string::npos)
            variables[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    return variables;
}

// Clears a WebGL canvas to a colour and reads the middle pixel back.
constexpr std::string_view kWebGlReadback = R"({
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 16;
    const gl = canvas.getContext('webgl');
    if (!gl) return { webgl: false };
    gl.clearColor(0.2, 0.6, 1.0, 1.0);
    gl.clear(gl.COLOR_BUFFER_BIT);
    const pixel = new Uint8Array(4);
    gl.readPixels(8, 8, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, pixel);
    return { webgl: true, pixel: Array.from(pixel) };
})";

std::string webgl_page() {
    return html_page(report_on_load_script(
                         "webgl", std::string("(() => ") + std::string(kWebGlReadback) + ")()"),
                     "");
}

struct ModeCase {
    const char* label;
    Environment environment;
    // WEBKIT_DISABLE_DMABUF_RENDERER in the web process, or null for none.
    std::optional<std::string> dmabuf_variable;
};

void PrintTo(const ModeCase& c, std::ostream* out) {
    *out << c.label;
}

class RenderingModeTest : public AppTest, public ::testing::WithParamInterface<ModeCase> {};

INSTANTIATE_TEST_SUITE_P(
    Modes, RenderingModeTest,
    ::testing::Values(
        // No render node here: software, with WebKit's DMA-BUF renderer off.
        ModeCase{"auto", {}, "1"}, ModeCase{"software", {{"HALVIK_RENDERING", "software"}}, "1"},
        // WebKit's own defaults: nothing set for it.
        ModeCase{"gpu", {{"HALVIK_RENDERING", "gpu"}}, std::nullopt},
        // What the user set is what WebKit gets.
        ModeCase{"user_dmabuf_on_in_software", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, "0"},
        ModeCase{"user_dmabuf_off_in_gpu",
                 {{"HALVIK_RENDERING", "gpu"}, {"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}},
                 "1"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(RenderingModeTest, WebGlDrawsAndWebKitGetsTheChosenEnvironment) {
    const ModeCase& mode = GetParam();
    server_.serve("/", webgl_page());
    AppLaunch launch;
    launch.extra_environment = mode.environment;
    AppProcess& app = start(documents_for(server_.url("/")), launch);
    ASSERT_TRUE(window_of(app));

    const auto report = server_.wait_for_report("webgl", kScenarioTimeout);
    ASSERT_TRUE(report) << app.stderr_text();
    ASSERT_TRUE(report->at("webgl").get<bool>()) << "no WebGL context";
    EXPECT_EQ(report->at("pixel"), json::parse("[51, 153, 255, 255]"));

    const auto web_process = app.wait_for_helper("WebKitWebProces", kSettleTimeout);
    ASSERT_TRUE(web_process) << "no web process under the application";
    const auto environment = start_environment(*web_process);
    const auto dmabuf = environment.find("WEBKIT_DISABLE_DMABUF_RENDERER");
    if (mode.dmabuf_variable) {
        ASSERT_NE(dmabuf, environment.end());
        EXPECT_EQ(dmabuf->second, *mode.dmabuf_variable);
    } else {
        EXPECT_EQ(dmabuf, environment.end()) << "set to " << dmabuf->second;
    }
}

class RenderingWhiteboardTest : public AppTest,
                                public ::testing::WithParamInterface<const char*> {};

INSTANTIATE_TEST_SUITE_P(Modes, RenderingWhiteboardTest, ::testing::Values("software", "gpu"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(RenderingWhiteboardTest, TheRealWhiteboardDraws) {
    // On llvmpipe (GL on the CPU) WebKit's accelerated compositing stops delivering frames while
    // every core is busy (WebKitGTK 2.50.6; with the DMA-BUF renderer in shared-memory mode too):
    // requestAnimationFrame no longer fires and the editor does not follow the drag. Beside other
    // tests this row would only measure the machine's load, so it runs alone, as its own CTest
    // entry (e2e.gpu_whiteboard, which sets HALVIK_TEST_GPU_WHITEBOARD), and skips here.
    if (std::string(GetParam()) == "gpu" && std::getenv("HALVIK_TEST_GPU_WHITEBOARD") == nullptr)
        GTEST_SKIP() << "runs alone as e2e.gpu_whiteboard: on llvmpipe GPU mode stalls under load";
    Whiteboard board(server_);
    ASSERT_EQ(board.failure(), "");
    AppLaunch launch = board.launch();
    launch.extra_environment.push_back({"HALVIK_RENDERING", GetParam()});
    AppProcess& app = start(documents_for(board.url()), launch);
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(board.wait_for([](const json&) { return true; }, kScenarioTimeout))
        << "the whiteboard never reported its state";
    ASSERT_TRUE(activate(*window));
    const auto drawn = board.draw(*window, "r", {250, 200}, {450, 330});
    ASSERT_TRUE(drawn) << "last state: " << (board.state() ? board.state()->dump() : "(none)");
    EXPECT_EQ(drawn->at("elements").back().at("type"), "rectangle");
}

}  // namespace
}  // namespace halvik::e2e
