// Following the desktop's light or dark preference, live, so pages that honour
// prefers-color-scheme switch with the desktop.
#pragma once

namespace halvik::shell {

class GtkShell;

// Reads the desktop portal's color-scheme setting and watches it; without a portal GTK's own
// settings (the theme, XSettings) decide, and GTK follows them by itself.
void follow_color_scheme(GtkShell& shell);

}  // namespace halvik::shell
