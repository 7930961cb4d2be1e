// Applications installed with halvik-pack --install --start-at-login, started the way a session
// starts them at login: their autostart entry validates, and its command (as GLib reads it) keeps
// the window hidden where the user has a way to bring it back - a panel that shows the tray
// icon, an old-style system tray, the activation shortcut - and shows it where there is none.
// Where a way back exists, it does bring the window back. Each is packed from a site on loopback
// and installed into the test's account.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/app_test.h"
#include "harness/backend_gaps.h"
#include "harness/desktop_tools.h"
#include "harness/other_x_client.h"
#include "harness/pages.h"
#include "harness/poll.h"
#include "harness/programs_under_test.h"
#include "harness/run_command.h"
#include "harness/tray_host.h"
#include "harness/x_input.h"
#include "harness/x_window.h"

namespace halvik::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDecision = "Started at login: ";

enum class Desktop { Nothing, Panel, OldStyleTray };
enum class WayBack { None, TrayIcon, Shortcut };

class LoginStartTest : public AppTest {
  protected:
    // Packs the server's page with `arguments` and installs it for the test's account; the
    // autostart entry.
    fs::path install(const std::string& id, const std::vector<std::string>& arguments) {
        std::vector<std::string> argv{"env"};
        for (const auto& [name, value] : home_.environment()) argv.push_back(name + "=" + value);
        argv.insert(argv.end(), {pack_program_path(), server_.url("/"), "--name", id, "--id",
                                 "org.example." + id, "--install", "--start-at-login"});
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const CommandResult packed = run_command(argv, std::chrono::seconds(120));
        EXPECT_TRUE(packed.ok()) << describe(argv) << "\n" << packed.err << packed.out;
        return home_.config_dir() / "autostart" / ("org.example." + id + ".desktop");
    }

    // Runs the entry's command as GLib reads it: its first word from PATH, the last the program.
    AppProcess* start_at_login(const fs::path& entry) {
        const CommandResult read = run_command(python_tool("desktop_command.py", {entry.string()}));
        if (!read.ok()) {
            ADD_FAILURE() << "the autostart entry cannot be read: " << read.err;
            return nullptr;
        }
        const auto words = nlohmann::json::parse(read.out).get<std::vector<std::string>>();
        const CommandResult found = run_command({"sh", "-c", "command -v \"$0\"", words.front()});
        if (words.size() < 2 || !found.ok()) {
            ADD_FAILURE() << "not a command: " << read.out;
            return nullptr;
        }
        AppLaunch launch;
        launch.wrapper.assign(words.begin(), words.end() - 1);
        launch.wrapper.front() = found.out.substr(0, found.out.find('\n'));
        return &start_program(home_, words.back(), std::move(launch));
    }

    // What the application decided, once it has: the line it wrote.
    static std::string decision(AppProcess& app) {
        std::string line;
        poll_until(kStartupTimeout, [&] {
            const std::string err = app.stderr_text();
            const auto at = err.find(kDecision);
            if (at != std::string::npos) line = err.substr(at, err.find('\n', at) - at);
            return !line.empty() || app.exit_status().has_value();
        });
        return line;
    }
};

TEST_F(LoginStartTest, TheWindowStaysHiddenOnlyWhereSomethingCanBringItBack) {
    server_.serve("/", "<!DOCTYPE html><title>Board</title><p>board");
    struct Case {
        const char* id;
        std::vector<std::string> arguments;
        Desktop desktop;
        WayBack way_back;
    };
    const std::vector<Case> cases{
        {"panel", {}, Desktop::Panel, WayBack::TrayIcon},
        // Where the backend has no old-style icon, nothing of it shows there: the window does.
        {"oldstyle",
         {},
         Desktop::OldStyleTray,
         backend_gap(BackendGap::XEmbedTrayIcon) ? WayBack::None : WayBack::TrayIcon},
        {"shortcut",
         {"--no-tray", "--shortcut", "CmdOrControl+Shift+Y"},
         Desktop::Nothing,
         WayBack::Shortcut},
        // The tray is wanted, but no panel or tray comes to show it.
        {"unseentray", {}, Desktop::Nothing, WayBack::None},
        {"notray", {"--no-tray"}, Desktop::Nothing, WayBack::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const fs::path entry = install(c.id, c.arguments);
        const CommandResult validated = run_command({"desktop-file-validate", entry.string()});
        EXPECT_EQ(validated.out + validated.err, "");

        std::optional<TrayHost> panel;
        std::optional<OldStyleTray> old_style;
        std::string why;
        if (c.desktop == Desktop::Panel) {
            panel.emplace(home_.root() / "logs" / (std::string("panel-") + c.id));
            ASSERT_TRUE(panel->wait_ready(kSettleTimeout, why)) << why;
        } else if (c.desktop == Desktop::OldStyleTray) {
            old_style.emplace(home_.root() / "logs" / (std::string("tray-") + c.id));
            ASSERT_TRUE(old_style->wait_ready(kSettleTimeout, why)) << why;
        }

        AppProcess* app = start_at_login(entry);
        ASSERT_TRUE(app);
        const std::string decided = decision(*app);
        if (c.way_back == WayBack::None) {
            EXPECT_NE(decided.find("the window is shown"), std::string::npos) << decided;
            EXPECT_TRUE(window_of(*app));
        } else {
            EXPECT_NE(decided.find("the window stays hidden"), std::string::npos) << decided;
            EXPECT_TRUE(visible_windows_of(app->pid()).empty()) << "a window is on screen";
            // The way back brings it.
            if (c.way_back == WayBack::Shortcut) {
                ASSERT_TRUE(press_keys("ctrl+shift+y").ok());
            } else if (panel) {
                const auto item = panel->wait_for_item(kSettleTimeout);
                ASSERT_TRUE(item) << "no tray item registered with the panel";
                EXPECT_EQ(panel->activate(*item).value("ok", false), true);
            }
            if (c.way_back == WayBack::Shortcut || panel) {
                EXPECT_TRUE(window_of(*app));
            }
        }
        EXPECT_FALSE(app->exit_status());
        app->terminate();
    }
}

}  // namespace
}  // namespace halvik::e2e
