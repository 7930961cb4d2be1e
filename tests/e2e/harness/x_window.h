// Reading the application's window from outside, the way a window manager or a user sees it:
// through xdotool, xprop and xwininfo on the test's display.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvik::e2e {

// An X window id as the tools print and accept it (decimal).
using WindowId = std::string;

// The visible (mapped) top-level windows whose _NET_WM_PID is `pid`.
std::vector<WindowId> visible_windows_of(pid_t pid);

// The first visible top-level window of `pid`, waiting up to `timeout` for one.
std::optional<WindowId> wait_for_visible_window(pid_t pid, std::chrono::milliseconds timeout);

// Properties as xprop prints them, by property name. A property that is absent is not in the
// map; one that is present but empty maps to "".
class WindowProperties {
  public:
    static WindowProperties parse(std::string_view xprop_output);

    bool has(std::string_view name) const;
    const std::string* raw(std::string_view name) const;
    // Atom and cardinal lists ("A, B, C").
    std::vector<std::string> list(std::string_view name) const;
    // String lists ("a", "b"), unescaped.
    std::vector<std::string> strings(std::string_view name) const;
    // WM_STATE's "window state:" (Normal, Iconic, Withdrawn).
    std::optional<std::string> wm_state() const;

    bool has_net_wm_state(std::string_view atom) const;

  private:
    std::map<std::string, std::string, std::less<>> values_;
};

// _NET_WM_STATE, WM_STATE, WM_CLASS, _NET_WM_NAME, WM_NAME and _GTK_FRAME_EXTENTS of `window`.
WindowProperties read_window_properties(const WindowId& window);

// The window's title as the window manager shows it (_NET_WM_NAME), or "".
std::string title_of(const WindowId& window);
// Waits until the window's title is `wanted`; the last title read.
std::string wait_for_title(const WindowId& window, const std::string& wanted,
                           std::chrono::milliseconds timeout);

struct Geometry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const Geometry&) const = default;
};

// The client area of `window` in root coordinates: xwininfo's geometry less the invisible margins
// GTK declares in _GTK_FRAME_EXTENTS when it draws its own decorations.
std::optional<Geometry> inner_geometry(const WindowId& window);

std::string to_string(const Geometry& geometry);

}  // namespace halvik::e2e
