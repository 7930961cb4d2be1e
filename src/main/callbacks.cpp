#include "main/callbacks.h"

#include <utility>

#include "app/window/main_window.h"
#include "main/activation_shortcut.h"

namespace halvik {

void setup_main_window(shell::App& app, SetupData data) {
    const shell::Window window = get_window(app, std::move(data.config));
    check_window_operation(window.show());
    register_activation_shortcut(app, data.activation_shortcut);
}

void handle_window_event(const shell::Window& window, const shell::WindowEvent& event) {
    if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
    check_window_operation(window.minimize());
    // Without a tray or a shortcut to bring it back, a minimised window stays in the task bar.
    if (window.app().has_way_back()) check_window_operation(window.hide());
    event.prevent_close();
}

}  // namespace halvik
