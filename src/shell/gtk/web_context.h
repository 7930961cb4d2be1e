// The one web context of the application: where pages keep their storage, the packaged-asset
// scheme, and the sandbox its web processes run in.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/context.h"
#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

class BackendHost;

// `sandboxed`: web processes start in WebKit's sandbox (web_sandbox.h decides).
GObjectPtr<WebKitWebContext> make_web_context(BackendHost& host, bool sandboxed);

}  // namespace halvik::shell
