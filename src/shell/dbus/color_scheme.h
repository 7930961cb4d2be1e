// Following the desktop's light or dark preference, live, so pages that honour
// prefers-color-scheme switch with the desktop.
#pragma once

#include <gio/gio.h>

#include <functional>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

// Told the desktop's preference each time the portal gives it: dark or not.
using ApplyColorScheme = std::function<void(bool dark)>;

// Reads the desktop portal's color-scheme setting and watches it on the session bus, which it
// returns (null without one), telling `apply` the preference each time; without a portal the
// toolkit's own settings (the theme, XSettings) decide, and the toolkit follows them by itself.
GObjectPtr<GDBusConnection> follow_color_scheme(ApplyColorScheme apply);

}  // namespace halvik::shell
