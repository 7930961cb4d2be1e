// The one web context of the application: where pages keep their storage, the packaged-asset
// scheme, and the sandbox its web processes run in.
#pragma once

#include "shell/webkit/webkit_compat.h"

#include "glib/gobject_ptr.h"
#include "shell/context.h"

namespace halvik::shell {

class BackendHost;

// `sandboxed`: web processes start in WebKit's sandbox (web_sandbox.h decides).
// `wayland`: whether the display is a Wayland compositor's, whose socket a sandbox must be
// given.
GObjectPtr<WebKitWebContext> make_web_context(BackendHost& host, bool sandboxed, bool wayland);

}  // namespace halvik::shell
