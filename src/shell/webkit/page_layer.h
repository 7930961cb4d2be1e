// What the shell does for pages beyond the bridge: native script dialogs, desktop notifications
// for granted pages, no pop-up windows, files dropped on the window kept from the page, and a
// context menu trimmed to what a single-site window needs.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

namespace halvik::shell {

class BackendHost;

// For the view of the window labelled `label`.
void install_page_layer(BackendHost& host, WebKitWebView* view, const std::string& label);

// Tells every web process of `context` as it starts which origins may show notifications
// without asking, as the shell says.
void handle_notification_permissions(BackendHost& host, WebKitWebContext* context);

}  // namespace halvik::shell
