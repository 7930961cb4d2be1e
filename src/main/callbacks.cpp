#include "main/callbacks.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "app/window/main_window.h"
#include "main/activation_shortcut.h"
#include "util/desktop/login_start.h"

namespace halvik {

namespace {

using Clock = std::chrono::steady_clock;

// How long a start at login waits for a panel or the shortcut portal before it shows the window
// it could not otherwise bring back, and how often it looks.
constexpr auto kLoginWaitForWayBack = std::chrono::seconds(5);
constexpr auto kLoginLookAgain = std::chrono::milliseconds(200);

// Leaves the window hidden once a way back exists, shows it once none can come.
void settle_login_window(shell::App& app, Clock::time_point give_up) {
    const WaysBack ways = app.ways_back();
    switch (window_at_login(ways, Clock::now() < give_up)) {
        case LoginWindow::Wait:
            app.post_after(kLoginLookAgain, [&app, give_up] { settle_login_window(app, give_up); });
            return;
        case LoginWindow::Hide:
            std::fprintf(stderr,
                         "Started at login: the window stays hidden until the %s brings it back\n",
                         ways.shortcut && !(ways.tray_item || ways.old_style_tray) ? "shortcut"
                                                                                   : "tray icon");
            return;
        case LoginWindow::Show:
            std::fprintf(stderr,
                         "Started at login: no tray icon or shortcut can bring a hidden window "
                         "back, so the window is shown\n");
            // Unless the user has shown it meanwhile, by starting the application again.
            if (!check_window_operation(main_window(app).is_visible()))
                check_window_operation(main_window(app).show());
            return;
    }
}

}  // namespace

void setup_main_window(shell::App& app, SetupData data) {
    const shell::Window window = get_window(app, std::move(data.config));
    if (!data.started_at_login) {
        check_window_operation(window.show());
        register_activation_shortcut(app, data.activation_shortcut);
        return;
    }
    register_activation_shortcut(app, data.activation_shortcut);
    settle_login_window(app, Clock::now() + kLoginWaitForWayBack);
}

void handle_window_event(const shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    check_window_operation(window.minimize());
    // Without a tray or a shortcut to bring it back, a minimised window stays in the task bar.
    if (window.app().has_way_back()) check_window_operation(window.hide());
    event.prevent_close();
}

}  // namespace halvik
