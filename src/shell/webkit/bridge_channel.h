// The GTK half of the page bridge: the page-world script and its relay in the bridge's isolated
// world, and the scheme the relay posts calls and their large byte arrays to. It carries each post
// to the shared shell (BackendHost::serve_bridge_post) and its response back. A custom scheme
// rather than a script message handler: the handler's values need a JavaScript engine in this
// process, 3.5 MiB for nothing else.
#pragma once

#include "shell/webkit/webkit_compat.h"

namespace halvik::shell {

class BackendHost;

// Adds the page-world bridge and its relay to `content`.
void install_bridge(const BackendHost& host, WebKitUserContentManager* content);

// Carries the relay's posts in `context` to the shell: calls, and chunks of their large byte
// arrays.
void register_bridge_scheme(BackendHost& host, WebKitWebContext* context);

}  // namespace halvik::shell
