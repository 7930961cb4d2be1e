// The tray: its menu and what its items do.
#pragma once

#include "shell/app.h"
#include "shell/types.h"

namespace halvik {

// Show, Hide and Quit, in that order, with the ids the handler compares.
shell::TrayDescription build_tray();

void system_tray_handle(shell::App& app, const shell::TrayEvent& event);

}  // namespace halvik
