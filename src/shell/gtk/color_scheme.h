// Following the desktop's light or dark preference, live, so pages that honour
// prefers-color-scheme switch with the desktop.
#pragma once

#include <gio/gio.h>

#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

// Reads the desktop portal's color-scheme setting and watches it on the session bus, which it
// returns (null without one); without a portal GTK's own settings (the theme, XSettings) decide,
// and GTK follows them by itself.
GObjectPtr<GDBusConnection> follow_color_scheme();

}  // namespace halvik::shell
