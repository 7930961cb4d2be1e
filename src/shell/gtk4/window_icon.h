// The window icon (task bar, window switcher): the application's own image at the sizes window
// managers pick from. GTK 4 takes window icons only by name from the icon theme and sends one
// size of it, so on X11 the backend sets _NET_WM_ICON itself (x11.h); a Wayland compositor takes
// the icon from the desktop file the app id names.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <string>
#include <vector>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

// `icon_png` scaled to each size; none when it is no image.
std::vector<GObjectPtr<GdkPixbuf>> window_icons(const std::string& icon_png);

}  // namespace halvik::shell
