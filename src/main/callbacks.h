// The callbacks start-up installs: set-up (opens the main window) and window events.
#pragma once

#include <string>

#include "app/config/vorn_config.h"
#include "shell/app.h"
#include "shell/types.h"
#include "shell/window.h"

namespace halvik {

struct SetupData {
    VornConfig config;
    std::string activation_shortcut;
    bool started_at_login = false;  // the session started it: show the window only if needed
};

void setup_main_window(shell::App& app, SetupData data);

// Closing the window only puts it away: minimise, hide, and keep the page alive.
void handle_window_event(const shell::Window& window, const shell::WindowEvent& event);

}  // namespace halvik
