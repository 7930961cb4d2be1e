#include "app/window/main_window.h"

#include <string>
#include <utility>

#include "app/window/page_scripts.h"
#include "util/fatal.h"

namespace halvik {

shell::Window get_window(shell::App& app, VornConfig config) {
    if (config.windows.empty()) fatal("At least one window configuration is required");
    const WindowConfig& entry = config.windows.front();
    if (entry.url_type != "web" && entry.url_type != "local")
        fatal("url type can only be web or local");

    shell::WindowSpec spec;
    spec.label = std::string(kMainWindowLabel);
    spec.location = entry.url;
    spec.title = "";
    spec.user_agent = config.user_agent.for_this_system();
    spec.resizable = entry.resizable;
    spec.visible = false;
    spec.fullscreen = entry.fullscreen;
    spec.width = entry.width;
    spec.height = entry.height;
    spec.always_on_top = entry.always_on_top;
    spec.always_on_bottom = false;
    spec.page_scripts = page_scripts_for(entry);

    auto window = app.build_window(std::move(spec));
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
