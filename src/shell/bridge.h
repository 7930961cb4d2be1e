// The shared half of the page bridge: serving a call once its backend has taken it from the
// page (route, access decision, page API, services and the application's commands), and events to
// pages. The posts that carry calls are taken apart in bridge_posts.h.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/bridge_posts.h"
#include "shell/bridge_route.h"
#include "shell/invocation.h"

namespace halvik::shell {

struct AppCore;
class NativeWindow;

// Serves one call from a frame of origin `origin` in the window labelled `label`, with the byte
// arrays it carried beside its payload. Runs on the loop; `reply` may be settled later from any
// thread.
void serve_bridge_call(AppCore& core, const std::string& label, const std::string& origin,
                       const RequestHeader& header, std::string payload_json,
                       std::unique_ptr<InvocationReply> reply, Invocation::Parts parts = {});

// The rejection (JSON) a call from a frame of origin `origin` in the window labelled `label` gets
// whatever its payload and byte arrays: no such window, or not allowed. Nothing when the call
// is served. Lets the relay learn it before it sends either.
std::optional<std::string> refusal_of(AppCore& core, const std::string& label,
                                      const std::string& origin, const RequestHeader& header);

// Delivers an event to the window's top document, if that document may use the bridge or has
// the origin `also_to_origin`.
void emit_event(AppCore& core, std::string_view label, NativeWindow& window, std::string_view event,
                std::string_view payload_json, std::string_view also_to_origin = {});

}  // namespace halvik::shell
