// The few X11-only calls the shell needs. Kept apart because Xlib's headers define macros
// (Status, Bool, None) that collide with ordinary C++ names.
#pragma once

#include <gtk/gtk.h>

namespace halvik::shell {

bool display_is_x11(GdkDisplay* display);

// The X server's current time for `window`, or GDK_CURRENT_TIME off X11.
guint32 x11_server_time(GdkWindow* window);

// Whether an XEmbed system tray holds the tray selection of the display's screen (a panel's
// notification area); false off X11.
bool x11_system_tray_present(GdkDisplay* display);

}  // namespace halvik::shell
