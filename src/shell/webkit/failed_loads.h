// A window whose page cannot be loaded shows a page of our own (shell/error_page.h) instead of
// WebKit's bare error text, and loads the address again by itself: when the network comes back,
// when the window is shown again, and every few seconds while it is shown, waiting longer each
// time. Only a failed load of the main page gets it: a page that was loaded stays as it is when
// the network drops. The page has no origin of the site's (so none of the site's grants), and
// its Retry loads the address that failed.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include <string>

#include "shell/context.h"
#include "shell/error_page.h"

namespace halvik::shell {

// Before the view's first load; before any other handler of its navigation decisions.
// `context` names the application on the error page and outlives the view.
void handle_failed_loads(const ShellContext& context, WebKitWebView* view);

// Shows the error page for `fault` in `view` in place of `address`, which Retry and the
// automatic retries load again: for any reason a page cannot be shown. The view must be handled
// (handle_failed_loads).
void show_error_page(WebKitWebView* view, PageFault fault, const std::string& address);

}  // namespace halvik::shell
