/*
 * The window calls behind the activation shortcut and a second start. Each one looks the main
 * window up afresh instead of keeping a handle, and a failed window operation ends the program.
 */
#include "main/activation_shortcut.h"

#include "app/window/main_window.h"
#include "util/fatal.h"

namespace halvik {

void register_activation_shortcut(shell::App& app, std::string_view accelerator) {
    if (accelerator.empty()) return;
    // The callback holds a reference, so the app must outlive the registration.
    const Status registered =
        app.register_global_shortcut(accelerator, [&app] { toggle_main_window(app); });
    if (!registered) fatal("Error registering global evoke shortcuts!", registered.error());
}

void toggle_main_window(shell::App& app) {
    const shell::Window window = main_window(app);
    // Visibility alone decides: a visible window without focus is hidden, not focused.
    if (check_window_operation(window.is_visible())) {
        check_window_operation(window.hide());
    } else {
        check_window_operation(window.show());
        check_window_operation(window.set_focus());
    }
}

}  // namespace halvik

namespace halvik {

void present_main_window(shell::App& app) {
    const shell::Window window = main_window(app);
    check_window_operation(window.show());
    check_window_operation(window.set_focus());
}

}  // namespace halvik
