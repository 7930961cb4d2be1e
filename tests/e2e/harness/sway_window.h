// A window as the Wayland compositor of scripts/with-wayland.sh (sway) sees it, read from its
// IPC socket with swaymsg: a Wayland client cannot be looked at from outside any other way.
// Only mapped windows are in the compositor's tree; a hidden window is simply not there.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "harness/run_command.h"

namespace halvik::e2e {

struct SwayWindow {
    std::string app_id;  // the Wayland app id; empty for an X client
    std::string shell;   // "xdg_shell" for a native Wayland client
    bool visible = false;
    bool focused = false;
    bool fullscreen = false;
    int width = 0;  // the window's content (inside the compositor's frame), logical pixels
    int height = 0;

    bool operator==(const SwayWindow&) const = default;
};

std::string to_string(const SwayWindow& window);
std::string to_string(const std::optional<SwayWindow>& window);

// The mapped window of process `pid`; nullopt when it has none (or the tree cannot be read).
std::optional<SwayWindow> sway_window_of(pid_t pid);

// Waits up to `timeout` until `pid`'s window satisfies `wanted` (given nullopt when the process
// has no mapped window); returns the last state seen.
std::optional<SwayWindow> wait_for_sway_window(pid_t pid,
                                               bool (*wanted)(const std::optional<SwayWindow>&),
                                               std::chrono::milliseconds timeout);

// Runs a compositor command on `pid`'s windows ("kill" asks them to close, as a title bar's close
// button does; "resize set 900 px 640 px"; "fullscreen enable").
CommandResult sway_command(pid_t pid, const std::string& command);

}  // namespace halvik::e2e
