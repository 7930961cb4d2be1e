// The native half of the page bridge: the message handler in the bridge's isolated world, the
// access check on the calling frame's origin, routing to the application, services and the page
// API, and replies and events back to pages as JSON text.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace halvik::shell {

struct AppState;
class NativeWindow;

inline constexpr const char* kBridgeWorld = "halvik-bridge";
inline constexpr const char* kBridgeHandler = "halvik";

// Adds the page-world bridge and its relay to `content` and serves their calls for the window
// labelled `label`.
void install_bridge(AppState& state, WebKitUserContentManager* content, const std::string& label);

// Delivers an event to the window's top document, if that document may use the bridge or has
// the origin `also_to_origin`.
void emit_event(AppState& state, NativeWindow& window, std::string_view event,
                std::string_view payload_json, std::string_view also_to_origin = {});

}  // namespace halvik::shell
