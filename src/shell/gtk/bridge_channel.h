// The GTK half of the page bridge: the page-world script and its relay in the bridge's isolated
// world, and the scheme the relay posts calls and their large byte arrays to, which hands each
// call's strings to the shared bridge. A custom scheme rather than a script message handler:
// the handler's values need a JavaScript engine in this process, 3.5 MiB for nothing else.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace halvik::shell {

class GtkShell;

// Adds the page-world bridge and its relay to `content` and serves their calls for the window
// labelled `label`.
void install_bridge(GtkShell& shell, WebKitUserContentManager* content);

// Serves the relay's posts in `context`: calls, and chunks of their large byte arrays.
void register_bridge_scheme(GtkShell& shell, WebKitWebContext* context);

}  // namespace halvik::shell
