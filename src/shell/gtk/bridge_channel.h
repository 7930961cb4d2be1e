// The GTK half of the page bridge: the page-world script and its relay in the bridge's isolated
// world, and the message handler that hands each call's strings to the shared bridge.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace halvik::shell {

class GtkShell;

// Adds the page-world bridge and its relay to `content` and serves their calls for the window
// labelled `label`.
void install_bridge(GtkShell& shell, WebKitUserContentManager* content, const std::string& label);

}  // namespace halvik::shell
