// A window whose page process ends under it (a crash, the system's memory limit, a GPU driver
// that fails) brings the page back by itself, as shell/page_recovery.h decides: reloaded, or
// reloaded in software rendering (remembered for this machine) when the process died starting
// on the GPU, or the error page with Retry when it ends again soon after.
#pragma once

#include <webkit2/webkit2.h>

namespace halvik::shell {

class GtkShell;

// Before the view's first load; the view must handle failed loads (failed_loads.h) for the
// error page.
void recover_ended_pages(GtkShell& shell, WebKitWebView* view);

}  // namespace halvik::shell
