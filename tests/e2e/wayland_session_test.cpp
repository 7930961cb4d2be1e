// The application in a Wayland session (scripts/with-wayland.sh: sway on wlroots' headless
// backend, its own session bus): a native Wayland client whose activation shortcut comes from the
// desktop portal's global shortcuts, which tells the user once when the portal gives none, never
// strands its window where nothing could bring it back, and remembers its size and full-screen
// state (a Wayland client cannot learn its position, so the file keeps the last one known).
//
// Input goes through the portal stand-in and the compositor's own commands; what the window does
// is read from the compositor's tree and the window-state file. Outside such a session these
// tests skip; ctest runs them in one.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include <nlohmann/json.hpp>

#include "harness/app_test.h"
#include "harness/files.h"
#include "harness/global_shortcuts_portal.h"
#include "harness/notification_server.h"
#include "harness/page_life.h"
#include "harness/poll.h"
#include "harness/sandbox_support.h"
#include "harness/session_bus.h"
#include "harness/sway_window.h"
#include "harness/tray_host.h"
#include "harness/window_state_file.h"

namespace halvik::e2e {
namespace {

// Reports the viewport's size whenever it changes.
constexpr const char* kSizePage =
    "<!doctype html><title>size</title><script>"
    "function report() { fetch('/size?w=' + innerWidth + '&h=' + innerHeight); }"
    "addEventListener('resize', report); report();"
    "</script>";

constexpr std::string_view kReadableShortcut = "Ctrl+Shift+A";  // the packaged shortcut
// The headless output's size (scripts/with-wayland.sh).
constexpr int kOutputWidth = 1920;

bool shown(const std::optional<SwayWindow>& window) {
    return window && window->visible;
}
bool not_mapped(const std::optional<SwayWindow>& window) {
    return !window;
}
bool filling_the_output(const std::optional<SwayWindow>& window) {
    return window && window->fullscreen && window->width == kOutputWidth;
}

class WaylandSessionTest : public AppTest {
  protected:
    void SetUp() override {
        // Not AppTest::SetUp: it wants an X display, and this session has none.
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        const char* sway = std::getenv("SWAYSOCK");
        if (wayland == nullptr || *wayland == '\0' || sway == nullptr || *sway == '\0')
            GTEST_SKIP() << "runs in a Wayland session: scripts/with-wayland.sh";
        std::string why;
        ASSERT_TRUE(wait_for_bus_name_released(kApplicationBusName, kSettleTimeout, why)) << why;
    }

    std::filesystem::path log(const std::string& name) { return home_.root() / "logs" / name; }

    void start_portal(ShortcutsPortalMode mode) {
        portal_.emplace(mode, log("portal"));
        std::string why;
        ASSERT_TRUE(portal_->wait_ready(kSettleTimeout, why)) << why;
    }

    AppProcess& start_app() {
        server_.serve("/", page_);
        server_.serve("/size", "");
        AppLaunch launch;
        launch.extra_environment = {{"WAYLAND_DISPLAY", std::getenv("WAYLAND_DISPLAY")}};
        return start(documents_for(server_.url("/")), launch);
    }

    // Whether the page in the window has reported a viewport of `size`: the application has then
    // handled the compositor's configure for it.
    bool page_saw_size(const SwayWindow& size) {
        const std::string target =
            "/size?w=" + std::to_string(size.width) + "&h=" + std::to_string(size.height);
        return poll_until(kSettleTimeout, [&] {
            for (const auto& request : server_.requests())
                if (request.target == target) return true;
            return false;
        });
    }

    // Starts the application and waits until its window is on the screen.
    std::optional<SwayWindow> start_shown(AppProcess*& app) {
        app = &start_app();
        const auto window = wait_for_sway_window(app->pid(), shown, kStartupTimeout);
        if (!shown(window)) {
            const auto exit = app->exit_status();
            ADD_FAILURE() << "the application's window is " << to_string(window) << "; "
                          << (exit ? "it ended with " + exit->describe() : "it is running");
        }
        return window;
    }

    // The id of the shortcut the application asked the portal for.
    std::string bound_id() {
        const auto bind = portal_->wait_for_call("BindShortcuts", kStartupTimeout);
        if (!bind || (*bind)["shortcuts"].empty()) {
            ADD_FAILURE() << "no shortcut was asked for; " << portal_->transcript();
            return "";
        }
        return (*bind)["shortcuts"][0][0];
    }

    // Presses the shortcut through the portal and waits for the window to be `wanted`.
    void press_and_expect(const std::string& id, bool (*wanted)(const std::optional<SwayWindow>&),
                          const char* what) {
        ASSERT_EQ(portal_->activate(id), "");
        const auto window = wait_for_sway_window(app_->pid(), wanted, kSettleTimeout);
        ASSERT_TRUE(wanted(window)) << what << ": the window is " << to_string(window);
    }

    void quit(AppProcess& app) {
        ASSERT_EQ(::kill(app.pid(), SIGTERM), 0);
        const auto exit = app.wait_exit(kSettleTimeout);
        ASSERT_TRUE(exit && exit->code == 0) << (exit ? exit->describe() : "still running");
    }

    std::optional<GlobalShortcutsPortal> portal_;
    AppProcess* app_ = nullptr;
    std::string page_ = living_page();
};

TEST_F(WaylandSessionTest, WindowAppearsAsANativeClientAndAsksThePortalForItsShortcut) {
    start_portal(ShortcutsPortalMode::Grants);
    const auto window = start_shown(app_);
    ASSERT_TRUE(shown(window));
    EXPECT_EQ(window->shell, "xdg_shell");
    EXPECT_EQ(window->app_id, kBundleIdentifier);

    const auto session = portal_->wait_for_call("CreateSession", kStartupTimeout);
    const auto bind = portal_->wait_for_call("BindShortcuts", kStartupTimeout);
    ASSERT_TRUE(session && bind) << portal_->transcript();
    EXPECT_EQ((*bind)["session"], (*session)["session"]);
    ASSERT_EQ((*bind)["shortcuts"].size(), 1u) << bind->dump();
    const auto& properties = (*bind)["shortcuts"][0][1];
    EXPECT_EQ(properties.value("preferred_trigger", ""), "CTRL+SHIFT+a") << bind->dump();
    EXPECT_NE(properties.value("description", ""), "") << bind->dump();
}

TEST_F(WaylandSessionTest, ActivatedHidesAndShowsTheWindowAndQuitClosesTheSession) {
    start_portal(ShortcutsPortalMode::Grants);
    ASSERT_TRUE(shown(start_shown(app_)));
    const std::string id = bound_id();
    ASSERT_FALSE(id.empty());

    press_and_expect(id, not_mapped, "after the first press");
    press_and_expect(id, shown, "after the second press");

    const auto session = portal_->wait_for_call("CreateSession", kSettleTimeout);
    quit(*app_);
    const auto closed = portal_->wait_for_call("Close", kSettleTimeout);
    ASSERT_TRUE(closed) << "the session was left open; " << portal_->transcript();
    EXPECT_EQ((*closed)["session"], (*session)["session"]);
}

// ---- a portal that gives no shortcut ----

struct RefusalCase {
    const char* label;
    ShortcutsPortalMode mode;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.label;
}

class WaylandShortcutRefusalTest : public WaylandSessionTest,
                                   public ::testing::WithParamInterface<RefusalCase> {};

INSTANTIATE_TEST_SUITE_P(
    Portals, WaylandShortcutRefusalTest,
    ::testing::Values(RefusalCase{"declined_session", ShortcutsPortalMode::DeclinesSession},
                      RefusalCase{"declined_binding", ShortcutsPortalMode::DeclinesBinding},
                      RefusalCase{"no_key_assigned", ShortcutsPortalMode::AssignsNoKey},
                      RefusalCase{"no_global_shortcuts", ShortcutsPortalMode::WithoutInterface}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_P(WaylandShortcutRefusalTest, TellsTheUserOnceInANotificationAndCarriesOn) {
    NotificationServer notifications(log("notifications"));
    std::string why;
    ASSERT_TRUE(notifications.wait_ready(kSettleTimeout, why)) << why;
    start_portal(GetParam().mode);
    ASSERT_TRUE(shown(start_shown(app_)));

    const auto shown_notes = notifications.wait_for_shown(1, kStartupTimeout);
    ASSERT_EQ(shown_notes.size(), 1u) << notifications.transcript();
    const DesktopNotification& note = shown_notes.front();
    const std::string text = note.summary + "\n" + note.body;
    EXPECT_NE(text.find(kReadableShortcut), std::string::npos) << to_string(note);
    EXPECT_NE(note.body.find("start"), std::string::npos)
        << "the notice does not say how to get the window back: " << to_string(note);

    EXPECT_TRUE(shown(sway_window_of(app_->pid()))) << "the window left the screen";
    EXPECT_FALSE(app_->exit_status()) << "the application ended";
    EXPECT_EQ(notifications.shown().size(), 1u) << notifications.transcript();
}

// ---- closing the window ----

enum class WayBack { None, Tray, Shortcut };

struct CloseCase {
    const char* label;
    WayBack way_back;
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.label;
}

class WaylandCloseTest : public WaylandSessionTest,
                         public ::testing::WithParamInterface<CloseCase> {};

INSTANTIATE_TEST_SUITE_P(Ways, WaylandCloseTest,
                         ::testing::Values(CloseCase{"neither_tray_nor_shortcut", WayBack::None},
                                           CloseCase{"tray_only", WayBack::Tray},
                                           CloseCase{"shortcut_only", WayBack::Shortcut}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_P(WaylandCloseTest, CloseHidesOnlyWhereSomethingBringsTheWindowBack) {
    const WayBack way_back = GetParam().way_back;
    NotificationServer notifications(log("notifications"));
    std::string ready_why;
    ASSERT_TRUE(notifications.wait_ready(kSettleTimeout, ready_why)) << ready_why;
    std::optional<TrayHost> tray;
    if (way_back == WayBack::Tray) {
        tray.emplace(log("tray-host"));
        std::string why;
        ASSERT_TRUE(tray->wait_ready(kSettleTimeout, why)) << why;
    }
    start_portal(way_back == WayBack::Shortcut ? ShortcutsPortalMode::Grants
                                               : ShortcutsPortalMode::WithoutInterface);
    ASSERT_TRUE(shown(start_shown(app_)));

    // The close is judged by what the application knows then: let it learn of the way back first.
    if (way_back == WayBack::Tray) {
        const auto item = tray->wait_for_item(kStartupTimeout);
        ASSERT_TRUE(item) << "no tray item registered with the panel";
        std::string why;
        ASSERT_TRUE(tray->read_menu(*item, why)) << why;
    } else if (way_back == WayBack::Shortcut) {
        const std::string id = bound_id();
        ASSERT_FALSE(id.empty());
        press_and_expect(id, not_mapped, "after the first press");
        press_and_expect(id, shown, "after the second press");
    } else {
        // The notice comes once the application knows the portal has no shortcuts to give.
        ASSERT_EQ(notifications.wait_for_shown(1, kStartupTimeout).size(), 1u)
            << notifications.transcript();
    }

    ASSERT_TRUE(sway_command(app_->pid(), "kill").ok());
    if (way_back != WayBack::None) {
        const auto window = wait_for_sway_window(app_->pid(), not_mapped, kSettleTimeout);
        EXPECT_TRUE(not_mapped(window)) << "after the close: " << to_string(window);
    } else {
        // The window still answers the compositor after the close: it follows a request that
        // came after it, and takes the whole output.
        ASSERT_TRUE(sway_command(app_->pid(), "fullscreen enable").ok());
        const auto window = wait_for_sway_window(app_->pid(), filling_the_output, kSettleTimeout);
        EXPECT_TRUE(filling_the_output(window)) << "after the close: " << to_string(window);
    }
    EXPECT_FALSE(app_->exit_status()) << "the application ended";
}

// ---- the web process's sandbox ----

// Pages run in WebKit's sandbox here too: the web process has a mount namespace of its own, and
// still reaches the compositor, whose socket this session names by an absolute path.
TEST_F(WaylandSessionTest, PagesRunInTheSandboxAndReachTheCompositor) {
    if (const auto refusal = sandbox_refused_here())
        GTEST_SKIP() << "bubblewrap cannot start on this machine: " << *refusal;
    start_portal(ShortcutsPortalMode::Grants);
    page_ = kSizePage;
    ASSERT_TRUE(shown(start_shown(app_)));
    EXPECT_TRUE(poll_until(kStartupTimeout, [&] {
        for (const auto& request : server_.requests())
            if (request.target.starts_with("/size?")) return true;
        return false;
    })) << "the page never ran";
    const auto web = poll_until(kStartupTimeout, [&]() -> std::optional<pid_t> {
        const auto found = app_->helpers_named("WebKitWebProces");
        if (found.empty()) return std::nullopt;
        return found.front();
    });
    ASSERT_TRUE(web) << "no web process found";
    const auto mount_namespace = [](pid_t pid) {
        std::error_code error;
        return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/ns/mnt", error)
            .string();
    };
    EXPECT_NE(mount_namespace(*web), mount_namespace(app_->pid()));
}

// ---- the window-state file ----

TEST_F(WaylandSessionTest, SizeAndFullScreenRoundTripAndThePositionKeepsItsLastValue) {
    start_portal(ShortcutsPortalMode::Grants);
    page_ = kSizePage;
    StateRecord before;
    before.width = 1000;
    before.height = 700;
    before.x = 123;
    before.y = 45;
    write_bytes(window_state_path(home_), encode_state_file({before}));

    AppProcess* first = nullptr;
    const auto opened = start_shown(first);
    ASSERT_TRUE(shown(opened));
    EXPECT_EQ(opened->width, before.width) << to_string(opened);
    EXPECT_EQ(opened->height, before.height) << to_string(opened);
    // The compositor's frame takes its part of the size asked for; the content is what is left.
    ASSERT_TRUE(sway_command(first->pid(), "resize set width 900 px height 640 px").ok());
    const auto resized = wait_for_sway_window(
        first->pid(), [](const auto& w) { return shown(w) && w->width <= 900 && w->height <= 640; },
        kSettleTimeout);
    ASSERT_TRUE(resized && resized->width <= 900 && resized->height <= 640) << to_string(resized);
    ASSERT_TRUE(page_saw_size(*resized)) << "the page never saw the size " << to_string(resized);
    quit(*first);

    const auto bytes = read_bytes(window_state_path(home_));
    ASSERT_TRUE(bytes);
    ASSERT_EQ(bytes->size(), kOneRecordFileSize);
    const auto records = decode_state_file(*bytes);
    ASSERT_TRUE(records && records->size() == 1);
    const StateRecord saved = records->front();
    EXPECT_EQ(saved.width, resized->width) << to_string(saved);
    EXPECT_EQ(saved.height, resized->height) << to_string(saved);
    EXPECT_EQ(saved.x, before.x) << to_string(saved);
    EXPECT_EQ(saved.y, before.y) << to_string(saved);
    EXPECT_EQ(saved.fullscreen, 0) << to_string(saved);

    AppProcess* second = nullptr;
    const auto restored = start_shown(second);
    ASSERT_TRUE(shown(restored));
    EXPECT_EQ(restored->width, resized->width) << to_string(restored);
    EXPECT_EQ(restored->height, resized->height) << to_string(restored);

    ASSERT_TRUE(sway_command(second->pid(), "fullscreen enable").ok());
    const auto full_screen =
        wait_for_sway_window(second->pid(), filling_the_output, kSettleTimeout);
    ASSERT_TRUE(filling_the_output(full_screen)) << to_string(full_screen);
    ASSERT_TRUE(page_saw_size(*full_screen)) << "the page never saw " << to_string(full_screen);
    quit(*second);
    const auto full = decode_state_file(read_bytes(window_state_path(home_)).value_or(""));
    ASSERT_TRUE(full && full->size() == 1);
    EXPECT_EQ(full->front().fullscreen, 1) << to_string(full->front());
    EXPECT_EQ(full->front().x, before.x) << to_string(full->front());

    AppProcess* third = nullptr;
    start_shown(third);
    const auto again = wait_for_sway_window(third->pid(), filling_the_output, kStartupTimeout);
    EXPECT_TRUE(filling_the_output(again)) << to_string(again);
}

}  // namespace
}  // namespace halvik::e2e
