#include "app/window/main_window.h"

#include <string>
#include <utility>

#include "app/window/page_scripts.h"
#include "util/fatal.h"
#include "util/web/user_agent.h"

namespace halvik {

shell::Window get_window(shell::App& app, VornConfig config) {
    if (config.windows.empty()) fatal("At least one window configuration is required");
    const WindowConfig& entry = config.windows.front();
    if (entry.url_type != "web" && entry.url_type != "local")
        fatal("url type can only be web or local", "\"" + entry.url_type + "\"");

    shell::WindowSpec window_spec;
    window_spec.label = std::string(kMainWindowLabel);
    window_spec.location = entry.url;
    // The system title bar stays on Linux, and an empty title would show there, in the task bar
    // and in the window switcher as the window manager's placeholder ("Unnamed Window"): the
    // window is named after its page, and after the product while the page has no title.
    window_spec.title = app.context().product_name;
    window_spec.title_follows_page = true;
    window_spec.user_agent = config.user_agent.for_this_system();
    // The web view would keep its own user agent in place of one it cannot send as a header,
    // and say so to no one: the application would quietly present itself as something else.
    // (An empty one asks for the web view's own.)
    if (!window_spec.user_agent.empty()) {
        if (Status valid = check_user_agent(window_spec.user_agent); !valid)
            fatal("user agent cannot be sent as a header", valid.error());
    }
    window_spec.resizable = entry.resizable;
    window_spec.visible = false;
    window_spec.fullscreen = entry.fullscreen;
    window_spec.width = entry.width;
    window_spec.height = entry.height;
    window_spec.always_on_top = entry.always_on_top;
    window_spec.always_on_bottom = false;
    window_spec.page_scripts = page_scripts_for(entry);

    auto window = app.build_window(std::move(window_spec));
    if (!window) fatal("Failed to build window", window.error());
    return std::move(window).value();
}

shell::Window main_window(shell::App& app) {
    auto window = app.get_window(kMainWindowLabel);
    if (!window) fatal("window not found", kMainWindowLabel);
    return std::move(*window);
}

void check_window_operation(const Status& status) {
    if (!status) fatal("Window operation failed", status.error());
}

}  // namespace halvik
