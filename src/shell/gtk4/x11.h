// The X11-only calls of the GTK 4 backend: GTK 4 dropped moving a window and reading where it is,
// which X11 still allows its clients. Kept apart because Xlib's headers define macros (Status,
// Bool, None) that collide with ordinary C++ names.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <vector>

#include "glib/gobject_ptr.h"

#include "shell/types.h"

namespace halvik::shell {

bool display_is_x11(GdkDisplay* display);

// The X server's current time for `surface`, or GDK_CURRENT_TIME off X11.
guint32 x11_server_time(GdkSurface* surface);

// The corner of the window manager's frame around `surface` on the root window, in device
// pixels; nullopt off X11 or before the window is mapped.
std::optional<PhysicalPosition> x11_frame_position(GdkSurface* surface);

// Asks the window manager to put the frame's corner of `surface` at `position` (device pixels).
void x11_move(GdkSurface* surface, PhysicalPosition position);

// The work area of `monitor` (without panels); its geometry off X11, where GTK 4 has no such
// query.
GdkRectangle monitor_work_area(GdkMonitor* monitor);

// Runs `moved` each time the X server reports a configure of `surface`'s window or of the frame
// around it, with the frame's corner where the report gives it (nullopt: read it now), `framed`
// each time the window manager puts a frame around it (it manages the
// window from then on) and `mapped` each time the X server has mapped it (GTK counts it as
// mapped as soon as it asks); returns the handler on the display, to disconnect with the window.
// 0 off X11.
gulong x11_watch_configures(GdkSurface* surface,
                            std::function<void(std::optional<PhysicalPosition>)> moved,
                            std::function<void()> framed, std::function<void()> mapped);

// Has the X server report the configures of the frame the window manager put around the mapped
// `surface` to this client too, for x11_watch_configures.
void x11_watch_frame(GdkSurface* surface);

}  // namespace halvik::shell

namespace halvik::shell {

// The X window class desktops group the application's windows by; nothing off X11.
void x11_set_program_class(GdkDisplay* display, const char* program_class);

}  // namespace halvik::shell

namespace halvik::shell {

// Asks the window manager to keep `surface`'s window above (or below) others (EWMH
// _NET_WM_STATE), which GTK 4 has no call for; nothing off X11. Call once the window is mapped.
void x11_keep_stacked(GdkSurface* surface, bool above, bool below);

}  // namespace halvik::shell

namespace halvik::shell {

// Sets `icons` as the window's icon at each of their sizes (_NET_WM_ICON); nothing off X11.
void x11_set_icon(GdkSurface* surface, const std::vector<GObjectPtr<GdkPixbuf>>& icons);

}  // namespace halvik::shell
