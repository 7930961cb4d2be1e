// A window whose page process ends under it (a crash, the system's memory limit, a GPU driver
// that fails) brings the page back by itself, as shell/page_recovery.h decides: reloaded, or
// reloaded in software rendering (remembered for this machine) when the process died starting
// on the GPU, or the error page with Retry when it ends again soon after.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include "shell/webkit/web_tuning.h"

namespace halvik::shell {

// Before the view's first load; the view must handle failed loads (failed_loads.h) for the
// error page.
// `rendering` is the backend's, which outlives the view.
void recover_ended_pages(RenderingState& rendering, WebKitWebView* view);

}  // namespace halvik::shell
