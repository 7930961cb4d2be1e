// What the shell does for pages beyond the bridge: native script dialogs, desktop notifications
// for granted pages, no pop-up windows, files dropped on the window kept from the page, and a
// context menu trimmed to what a single-site window needs.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace halvik::shell {

class GtkShell;

void install_page_layer(GtkShell& shell, WebKitWebView* view, const std::string& label);

// Origins allowed to show notifications without asking: those of the granted pages the
// application opens. Called before the window's first page loads.
void allow_notifications_from(GtkShell& shell, const std::string& start_uri,
                              const std::string& label);
void handle_notification_permissions(GtkShell& shell);

}  // namespace halvik::shell
