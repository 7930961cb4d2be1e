#include "app/menu/tray_menu.h"

#include "app/window/main_window.h"
#include "services/window_state/window_state_service.h"
#include "util/fatal.h"

namespace halvik {

shell::TrayDescription build_tray() {
    return shell::TrayDescription{{
        {"show_app", "Show"},
        {"hide_app", "Hide"},
        {"quit", "Quit"},
    }};
}

void system_tray_handle(shell::App& app, const shell::TrayEvent& event) {
    // A left click on the icon does what Show does, as most tray icons do; the menu has the rest.
    if (event.kind == shell::TrayEvent::Kind::LeftClick) {
        check_window_operation(main_window(app).show());
        return;
    }
    if (event.kind != shell::TrayEvent::Kind::MenuItemClick) return;
    if (event.item_id == "quit") {
        // The process ends before the loop could run the exit hooks, so the state is saved
        // here; a failed save must not keep the user from quitting.
        if (auto* window_state = WindowStateService::of(app))
            (void)window_state->save_all_window_states(app, kAllStateAspects);
        exit_now(0);
    }
    if (event.item_id == "hide_app") {
        check_window_operation(main_window(app).minimize());
    } else if (event.item_id == "show_app") {
        check_window_operation(main_window(app).show());
    }
}

}  // namespace halvik
