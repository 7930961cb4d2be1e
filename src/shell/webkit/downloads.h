// Downloads the web view starts by itself (attachments, responses it cannot show, download anchors
// the page scripts let through), carried to the shell, which decides which are saved and where
// (BackendHost::download_started): only those that a granted page or a user's gesture started.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

namespace halvik::shell {

class BackendHost;

void handle_web_view_downloads(BackendHost& host, WebKitWebContext* context);

// Tells the shell which of the view's navigations followed a user's gesture: WebKit tells that
// only when it asks whether to navigate, not when the navigation turns into a download.
void report_navigations(BackendHost& host, WebKitWebView* view, const std::string& label);

}  // namespace halvik::shell
