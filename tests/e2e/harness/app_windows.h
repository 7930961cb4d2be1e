// The application's windows beside its main window, as the window manager sees them: message
// dialogs, file choosers, tooltips and menus, with what ties a dialog to the main window.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "harness/x_window.h"

namespace halvik::e2e {

struct TopLevel {
    WindowId id;
    std::string title;  // _NET_WM_NAME, else WM_NAME
    std::string type;   // _NET_WM_WINDOW_TYPE without its prefix: "NORMAL", "DIALOG"...
    std::optional<WindowId> transient_for;  // WM_TRANSIENT_FOR, in decimal
    bool modal = false;                     // _NET_WM_STATE_MODAL

    // A window a user works in (a normal window or a dialog), not a tooltip or a menu.
    bool is_working_window() const { return type == "NORMAL" || type == "DIALOG"; }
};

std::string to_string(const TopLevel& window);
std::string to_string(const std::vector<TopLevel>& windows);

// The mapped top-level windows of `pid`, tooltips and menus included.
std::vector<TopLevel> top_levels_of(pid_t pid);

// The windows of `pid` a user works in: normal windows and dialogs.
std::vector<TopLevel> working_windows_of(pid_t pid);

// Waits up to `timeout` for a dialog of `pid` other than those in `known`.
std::optional<TopLevel> wait_for_new_dialog(pid_t pid, const std::vector<WindowId>& known,
                                            std::chrono::milliseconds timeout);

// Waits up to `timeout` until `window` is no longer on screen.
bool wait_until_closed(const WindowId& window, std::chrono::milliseconds timeout);

}  // namespace halvik::e2e
