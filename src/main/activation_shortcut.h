// The system-wide shortcut that puts the main window away and brings it back.
#pragma once

#include <string_view>

#include "shell/app.h"

namespace halvik {

// An empty text registers nothing; one that cannot be registered ends the program.
void register_activation_shortcut(shell::App& app, std::string_view accelerator);

// On screen: hide. Otherwise: show and focus.
void toggle_main_window(shell::App& app);

// Show and focus, whatever state the window is in (a second start of the application).
void present_main_window(shell::App& app);

}  // namespace halvik
