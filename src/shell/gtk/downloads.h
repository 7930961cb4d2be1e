// Downloads the web view starts by itself (attachments, responses it cannot show, download
// anchors the page scripts let through). They go through the application's handler, so they get
// the same naming, exclusive creation and notices as downloads the page asks for, and only those
// that a granted page or a user's gesture started are saved at all.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace halvik::shell {

class GtkShell;

void handle_web_view_downloads(GtkShell& shell);

// Remembers which of the view's navigations followed a user's gesture: WebKit tells that only
// when it asks whether to navigate, not when the navigation turns into a download.
void track_navigation_gestures(WebKitWebView* view);

// The user chose to download `uri` (from the shell's own controls, not a page): its download
// counts as following a gesture.
void note_user_download(WebKitWebView* view, const std::string& uri);

}  // namespace halvik::shell
