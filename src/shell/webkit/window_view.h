// The web view of one window, set up alike whichever toolkit's window holds it: the page
// scripts, the bridge, WebKit's settings, the label, the page layer (permissions, menus,
// dialogs, downloads), failed and ended pages, and the navigations reported to the shell.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

#include "shell/window_spec.h"
#include "util/result.h"

namespace halvik::shell {

class LauncherEntry;
class WebKitBackend;

// The address a window opens: `location` resolved against the packaged assets' base.
Result<std::string> window_location(const std::string& location);

// The view for `window_spec`; its reference floats until the window takes it.
WebKitWebView* make_window_view(WebKitBackend& backend, const WindowSpec& window_spec);

// The window's title for the page's title; `fallback` while the page has none. The page chooses
// the text, but what the desktop shows around it is not the page's to reorder or recolour, so
// controls and bidirectional overrides go first; a title of nothing else is no title.
std::string window_title_of(WebKitWebView* view, const std::string& fallback);

// Chat and mail sites count what is unread at the start of their title; the dock's entry
// (`launcher_entry`, null without one) shows it.
void show_unread_count(LauncherEntry* launcher_entry, WebKitWebView* view);

}  // namespace halvik::shell
