// Pages run in WebKit's sandbox: the web process has a mount namespace of its own in which the
// user's home is not there to read, while what a page may do with the user's files still works
// through the application (saving through the bridge, a file chosen in the file chooser). Where
// the sandbox cannot start, the application says why and runs pages without it, unless
// HALVIK_SANDBOX=required, which stops start-up instead.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "harness/app_test.h"
#include "harness/app_windows.h"
#include "harness/backend_gaps.h"
#include "harness/file_chooser.h"
#include "harness/files.h"
#include "harness/fixtures.h"
#include "harness/pages.h"
#include "harness/pointer.h"
#include "harness/poll.h"
#include "harness/sandbox_support.h"
#include "harness/x_input.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

// WebKitWebProcess, as the kernel shortens its name.
constexpr std::string_view kWebProcess = "WebKitWebProces";
constexpr std::string_view kNotice = "The web process sandbox cannot start, pages run without it: ";
constexpr std::string_view kRequiredFailure =
    "Error while running the application: HALVIK_SANDBOX=required, but the web process sandbox "
    "cannot start: ";
constexpr std::string_view kNoSandboxFailure =
    "Error while running the application: pages cannot run here: WebKitGTK 6.0 runs every page "
    "in its sandbox, and ";
// Where the page puts its file input, in CSS pixels.
constexpr ScreenPoint kPickerCentre{170, 60};

// A file input (reporting what is chosen, file_picker.js), and once loaded a save through the
// bridge, reported as "saved".
std::string sandboxed_page() {
    return html_page(
        bridge_test_script() + "<style>body { margin: 0 }</style>",
        "<input id=\"picker\" type=\"file\" style=\"position: absolute; left: 20px; top: 20px; "
        "width: 300px; height: 80px\">\n" +
            fixture_script("post_report.js") + fixture_script("file_picker.js") +
            "<script>halvikTest.onLoad('saved', function () {\n"
            "  return halvikTest.call('download_file_by_binary',\n"
            "    { params: { filename: 'from the page.txt', binary: [115, 97, 118, 101, 100] } "
            "});\n"
            "});</script>");
}

fs::path proc_path(pid_t pid, std::string_view entry) {
    return fs::path("/proc") / std::to_string(pid) / entry;
}

std::string mount_namespace(pid_t pid) {
    std::error_code error;
    return fs::read_symlink(proc_path(pid, "ns/mnt"), error).string();
}

// `path` as the process `pid` sees its file system.
fs::path seen_by(pid_t pid, const fs::path& path) {
    return proc_path(pid, "root") / path.relative_path();
}

// The application's web process, once it runs.
std::optional<pid_t> web_process_of(const AppProcess& app) {
    return poll_until(kStartupTimeout, [&]() -> std::optional<pid_t> {
        const auto found = app.helpers_named(kWebProcess);
        if (found.empty()) return std::nullopt;
        return found.front();
    });
}

// The lines of `text` that start with `prefix`.
std::vector<std::string> lines_starting_with(const std::string& text, std::string_view prefix) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.starts_with(prefix)) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

class WebSandboxTest : public AppTest {};

TEST_F(WebSandboxTest, PagesRunWhereTheHomeIsNotAndStillSaveAndUpload) {
    if (const auto refusal = sandbox_refused_here())
        GTEST_SKIP() << "bubblewrap cannot start on this machine: " << *refusal;
    fs::create_directories(home_.home() / ".ssh");
    fs::create_directories(home_.home() / "Documents");
    const fs::path key = write_text(home_.home() / ".ssh", "id_ed25519", "a private key");
    std::string drawing = "{\"type\": \"excalidraw\"}\n";
    for (int value = 0; value < 256; ++value) drawing += static_cast<char>(value);
    const fs::path chosen_file = write_text(home_.home() / "Documents", "plan.excalidraw", drawing);
    server_.serve("/", sandboxed_page());

    AppProcess& app = start(documents_for(server_.url("/")));
    const auto window = window_of(app);
    ASSERT_TRUE(window);
    ASSERT_TRUE(server_.wait_for_report("ready", kStartupTimeout)) << "the page never loaded";
    const auto web = web_process_of(app);
    ASSERT_TRUE(web) << "no web process found";

    // Its own mount namespace, with the system in it but not the user's home.
    EXPECT_NE(mount_namespace(*web), mount_namespace(app.pid()));
    EXPECT_FALSE(mount_namespace(*web).empty());
    EXPECT_TRUE(fs::exists(seen_by(app.pid(), key))) << "the application cannot see the key";
    EXPECT_TRUE(fs::exists(seen_by(*web, "/usr/lib"))) << "the web process's root is not read";
    EXPECT_FALSE(fs::exists(seen_by(*web, key))) << "the web process can read " << key;
    for (const fs::path& folder :
         {chosen_file.parent_path(), home_.downloads(), home_.config_dir()})
        EXPECT_FALSE(fs::exists(seen_by(*web, folder))) << "the web process sees " << folder;
    EXPECT_TRUE(lines_starting_with(app.stderr_text(), kNotice).empty()) << app.stderr_text();

    // A save through the bridge lands in Downloads: the application writes it.
    const auto saved = server_.wait_for_report("saved", kSettleTimeout);
    ASSERT_TRUE(saved) << "the page's save never settled";
    EXPECT_EQ(saved->value("ok", false), true) << saved->dump();
    EXPECT_EQ(file_differences(files_in(home_.downloads()), {{"from the page.txt", "saved"}}), "");

    // A file chosen in the file chooser reaches the page, though the page cannot see its folder.
    const auto at = page_point(*window, kPickerCentre.x, kPickerCentre.y);
    ASSERT_TRUE(at);
    ASSERT_TRUE(click_button_at(*at).ok());
    const auto chooser = wait_for_new_dialog(app.pid(), {*window}, kSettleTimeout);
    ASSERT_TRUE(chooser) << "no file chooser: " << to_string(top_levels_of(app.pid()));
    ASSERT_TRUE(activate(chooser->id)) << "the chooser never took the focus";
    ASSERT_EQ(choose_typed_path(app.pid(), chooser->id, chosen_file.string()), "");
    const auto chosen = server_.wait_for_report("chosen", kSettleTimeout);
    ASSERT_TRUE(chosen) << "the page never saw the chosen file";
    EXPECT_EQ(chosen->value("file", ""), "plan.excalidraw");
    std::vector<int> expected;
    for (const char byte : drawing) expected.push_back(static_cast<unsigned char>(byte));
    EXPECT_EQ(chosen->value("bytes", std::vector<int>{}), expected)
        << "the page read other bytes than the file holds";
}

// One way the sandbox cannot start on a machine, made in a mount namespace of the test's own so
// nothing outside the application changes.
struct UnavailableCase {
    const char* label;
    // A program of WebKit's sandbox and what stands in its place: a script, or a file that is
    // not executable. Empty: nothing replaced.
    std::string replaced;
    std::string stand_in;
    bool executable = false;
    Environment environment;
    std::string cause;  // what the message names
};

void PrintTo(const UnavailableCase& c, std::ostream* out) {
    *out << c.label;
}

const UnavailableCase kUnavailableCases[] = {
    // as in a container that allows no new namespaces
    {"launcher_refused",
     "/usr/bin/bwrap",
     "#!/bin/sh\necho 'bwrap: Creating new namespace failed: Operation not permitted' >&2\nexit "
     "1\n",
     true,
     {},
     "bwrap: Creating new namespace failed: Operation not permitted"},
    {"launcher_not_runnable", "/usr/bin/bwrap", "not a program", false, {}, "/usr/bin/bwrap"},
    {"bus_proxy_not_runnable",
     "/usr/bin/xdg-dbus-proxy",
     "not a program",
     false,
     {},
     "/usr/bin/xdg-dbus-proxy"},
    {"switched_off_in_webkit",
     "",
     "",
     false,
     {{"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1"}},
     "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS"},
};

class SandboxUnavailableTest : public AppTest,
                               public ::testing::WithParamInterface<UnavailableCase> {
  protected:
    void SetUp() override {
        AppTest::SetUp();
        // The stand-ins are mounted over the system's programs for the application alone.
        if (!GetParam().replaced.empty() && !private_mounts_possible())
            GTEST_SKIP() << "no private mounts here for a stand-in of " << GetParam().replaced;
    }

    AppLaunch launch(bool required) {
        const UnavailableCase& c = GetParam();
        AppLaunch launch;
        launch.extra_environment = c.environment;
        if (required) launch.extra_environment.emplace_back("HALVIK_SANDBOX", "required");
        if (!c.replaced.empty()) {
            const fs::path stand_in = write_text(home_.root(), "stand-in", c.stand_in);
            fs::permissions(stand_in, c.executable
                                          ? fs::perms::owner_all
                                          : fs::perms::owner_read | fs::perms::owner_write);
            // unshare keeps the process and makes its mounts private; the shell then replaces
            // itself with the application.
            launch.wrapper = {"/usr/bin/unshare",
                              "--mount",
                              "/bin/sh",
                              "-c",
                              "mount --bind \"$0\" \"$1\" && shift && exec \"$@\"",
                              stand_in.string(),
                              c.replaced};
        }
        return launch;
    }

    // Start-up stops before any page, with one line that starts with `failure` and names the
    // case's cause.
    void expect_start_up_stopped(const AppLaunch& how, std::string_view failure) {
        AppProcess& app = start(documents_for(server_.url("/")), how);
        const auto exit = app.wait_exit(kStartupTimeout);
        ASSERT_TRUE(exit) << "the application is still running";
        EXPECT_TRUE(exit->exited_with_failure()) << exit->describe();
        const auto lines = lines_starting_with(app.stderr_text(), failure);
        ASSERT_EQ(lines.size(), 1u) << "stderr:\n" << app.stderr_text();
        EXPECT_NE(lines.front().find(GetParam().cause, failure.size()), std::string::npos)
            << lines.front();
        EXPECT_TRUE(server_.requests().empty()) << "a page was requested";
    }
};

INSTANTIATE_TEST_SUITE_P(Ways, SandboxUnavailableTest, ::testing::ValuesIn(kUnavailableCases),
                         [](const auto& info) { return std::string(info.param.label); });

// Where the backend cannot run pages without the sandbox, start-up stops saying why instead,
// unless WebKit's own switch turned it off.
TEST_P(SandboxUnavailableTest, StartsSayingWhyAndPagesLoad) {
    server_.serve("/", sandboxed_page());
    if (GetParam().environment.empty() && backend_gap(BackendGap::PagesWithoutSandbox)) {
        expect_start_up_stopped(launch(false), kNoSandboxFailure);
        return;
    }
    AppProcess& app = start(documents_for(server_.url("/")), launch(false));
    ASSERT_TRUE(window_of(app));
    ASSERT_TRUE(server_.wait_for_report("ready", kStartupTimeout))
        << "the page never loaded; stderr:\n"
        << app.stderr_text();
    const auto web = web_process_of(app);
    ASSERT_TRUE(web);
    EXPECT_EQ(mount_namespace(*web), mount_namespace(app.pid())) << "a sandbox after all";

    const auto notices = lines_starting_with(app.stderr_text(), kNotice);
    ASSERT_EQ(notices.size(), 1u) << "stderr:\n" << app.stderr_text();
    EXPECT_NE(notices.front().find(GetParam().cause, kNotice.size()), std::string::npos)
        << notices.front();
}

TEST_P(SandboxUnavailableTest, RequiredStopsStartUpSayingWhy) {
    server_.serve("/", sandboxed_page());
    expect_start_up_stopped(launch(true), kRequiredFailure);
}

}  // namespace
}  // namespace halvik::e2e
