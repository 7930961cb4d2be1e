// The application's window as the window manager shows it - on screen, iconified, full screen,
// where its frame is - and what a user does to it through the window manager.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "harness/run_command.h"
#include "harness/x_window.h"

namespace halvik::e2e {

// What the desktop shows of a window at one moment.
struct WindowView {
    bool viewable = false;    // mapped (xwininfo's "IsViewable")
    bool iconified = false;   // _NET_WM_STATE_HIDDEN: minimised to the task bar
    bool fullscreen = false;  // _NET_WM_STATE_FULLSCREEN
    bool maximized = false;   // both _NET_WM_STATE_MAXIMIZED_VERT and _HORZ
    bool active = false;      // the window manager's active window
    // WM_STATE: "Normal", "Iconic", or "" when the window is withdrawn (hidden by the program).
    std::string wm_state;

    // On screen for the user: mapped and not minimised.
    bool on_screen() const { return viewable && !iconified; }
    // Minimised, as the window manager finishes it: openbox marks the window hidden first, and
    // only then unmaps it and sets WM_STATE to Iconic.
    bool minimised() const { return iconified && wm_state == "Iconic"; }
    // Taken off the screen by the program itself (not minimised): unmapped and withdrawn.
    bool withdrawn() const { return !viewable && (wm_state.empty() || wm_state == "Withdrawn"); }
};

std::optional<WindowView> view_of(const WindowId& window);
std::string to_string(const WindowView& view);

// Reads the window's view until `wanted` holds or `timeout` passes; returns the last one read.
std::optional<WindowView> wait_for_view(const WindowId& window,
                                        const std::function<bool(const WindowView&)>& wanted,
                                        std::chrono::milliseconds timeout);

// The window's outer rectangle in root coordinates: its client area grown by the frame the
// window manager draws around it (_NET_FRAME_EXTENTS).
std::optional<Geometry> frame_geometry(const WindowId& window);

// Waits until the frame's top-left corner is at (x, y); the frame then, or nothing.
std::optional<Geometry> wait_for_frame_at(const WindowId& window, int x, int y,
                                          std::chrono::milliseconds timeout);

// The part of the screen windows may cover, as the window manager declares it for the current
// desktop (_NET_WORKAREA): the screen less the room panels reserve.
std::optional<Geometry> work_area();

// The window manager's active window ("" when none).
WindowId active_window();

// Asks the window manager to close `window` as its close button does (WM_DELETE_WINDOW).
CommandResult close_through_window_manager(const WindowId& window);

// Moves the frame of `window` so its top-left corner is at (x, y), through the window manager.
CommandResult move_frame(const WindowId& window, int x, int y);

}  // namespace halvik::e2e
