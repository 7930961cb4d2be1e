/*
 * Runs the applications of a test and explains what went wrong when one fails. The start methods
 * all end in an AppProcess added to apps_, and the position there numbers the run in document
 * names and in the printed output. window_of then polls a started application for its window, and
 * TearDown stops the runs in the order they were started.
 */
#include "harness/app_test.h"

#include <cstdlib>
#include <iostream>

#include "harness/poll.h"
#include "harness/run_command.h"

namespace halvik::e2e {

namespace {

constexpr std::size_t kShownOutputTail = 8000;

// Keeps the end of the text, where the latest output stands; the dots show that something was cut.
std::string tail(const std::string& text) {
    if (text.size() <= kShownOutputTail) return text;
    return "...\n" + text.substr(text.size() - kShownOutputTail);
}

// What a started application that shows no window is doing: its X windows, mapped or not, and
// where each of its threads waits (when gdb is there to ask).
std::string stuck_report(pid_t pid) {
    const auto windows = run_command({"xdotool", "search", "--pid", std::to_string(pid)});
    std::string report = "its X windows (mapped or not): [" + windows.out + "]\n";
    const auto stacks = run_command(
        {"gdb", "-batch", "-nx", "-p", std::to_string(pid), "-ex", "thread apply all bt 15"},
        std::chrono::seconds(20));
    // A run that gave -1 and no output adds nothing; output that did arrive is kept whatever the
    // exit code.
    if (stacks.exit_code != -1 || !stacks.out.empty()) report += tail(stacks.out);
    return report;
}

}  // namespace

// A fatal failure here makes GoogleTest skip the test body, while TearDown still runs with apps_
// empty.
void AppTest::SetUp() {
    const char* display = std::getenv("DISPLAY");
    ASSERT_TRUE(display && *display)
        << "end-to-end tests need an X display with a window manager; run them through "
           "scripts/with-desktop.sh (scripts/test.sh does)";
}

void AppTest::TearDown() {
    for (std::size_t i = 0; i < apps_.size(); ++i) {
        // Stopped before its output is read, so the logs also hold what it wrote while ending.
        // This happens for passing tests too.
        apps_[i]->terminate();
        if (!HasFailure()) continue;
        std::cerr << "---- application run " << i + 1 << " stderr ----\n"
                  << tail(apps_[i]->stderr_text()) << "---- application run " << i + 1
                  << " stdout ----\n"
                  << tail(apps_[i]->stdout_text()) << "----\n";
    }
    apps_.clear();
}

std::optional<WindowId> AppTest::window_of(AppProcess& app) {
    // An application that has ended shows nothing any more: no use waiting out the bound.
    bool ended = false;
    // Polling stops at the first value returned, so an ended application returns an empty WindowId
    // just to stop it; `ended` marks that value to be dropped below.
    auto window = poll_until(kStartupTimeout, [&]() -> std::optional<WindowId> {
        if (auto windows = visible_windows_of(app.pid()); !windows.empty()) return windows.front();
        ended = app.exit_status().has_value();
        return ended ? std::optional<WindowId>(WindowId()) : std::nullopt;
    });
    if (ended) window.reset();
    if (!window) {
        const auto exit = app.exit_status();
        ADD_FAILURE() << "the application showed no window; "
                      << (exit ? "it ended with " + exit->describe()
                               : "it is still running\n" + stuck_report(app.pid()));
    }
    return window;
}

TempHome& AppTest::make_home(ConfigHome config_home) {
    // The vector holds pointers, so this reference stays valid when more homes are added.
    return *other_homes_.emplace_back(std::make_unique<TempHome>(config_home));
}

AppProcess& AppTest::start(const Documents& documents, AppLaunch launch) {
    return start(home_, documents, std::move(launch));
}

AppProcess& AppTest::start(TempHome& home, const Documents& documents, AppLaunch launch) {
    return start_with_texts(home, documents.app.dump(4), documents.shell.dump(4),
                            std::move(launch));
}

AppProcess& AppTest::start_with_texts(TempHome& home, std::string_view app_text,
                                      std::string_view shell_text, AppLaunch launch) {
    // The first run writes app-1.json and shell-1.json. Counting all runs keeps a second start in
    // the same home from overwriting documents of the first.
    const auto run = std::to_string(apps_.size() + 1);
    launch.app_document = write_text(home.root(), "app-" + run + ".json", app_text);
    launch.shell_document = write_text(home.root(), "shell-" + run + ".json", shell_text);
    // The process is built before the vector grows, so a failed start that throws leaves no entry
    // in apps_.
    return *apps_.emplace_back(std::make_unique<AppProcess>(home, launch));
}

AppProcess& AppTest::start_program(TempHome& home, const std::filesystem::path& program,
                                   AppLaunch launch) {
    // With a program set, AppProcess passes no document paths, so none are written here.
    launch.program = program;
    return *apps_.emplace_back(std::make_unique<AppProcess>(home, launch));
}

}  // namespace halvik::e2e
