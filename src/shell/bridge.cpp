/*
 * Carries traffic between pages and the application in both directions. An incoming call is routed
 * by its header, origin and window label, then refused, answered on the spot, or packed into an
 * Invocation for one of the command tables. An outgoing event is checked against the origin of the
 * document the window shows at that moment, then handed to the page as a script call. Refusals
 * travel as quoted JSON strings.
 */
#include "shell/bridge.h"

#include <optional>
#include <utility>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "shell/page_api.h"
#include "util/text/json_writer.h"
#include "util/web/origin_access.h"

namespace halvik::shell {

namespace {

void reject(InvocationReply& reply, std::string_view text) {
    reply.reject(json::quoted(text));
}

std::string window_not_found(const std::string& label) {
    return "window not found: " + label;
}

std::string not_allowed(const BridgeRoute& route) {
    return "not allowed: " + route.reason;
}

}  // namespace

// Judges a call by its header alone, with the same two checks that open serve_bridge_call. No
// refusal here does not promise success: a missing service or command is found only when the call
// is served.
std::optional<std::string> refusal_of(AppCore& core, const std::string& label,
                                      const std::string& origin, const RequestHeader& header) {
    if (core.find_window(label) == nullptr) return json::quoted(window_not_found(label));
    const BridgeRoute route =
        route_request(header, origin, label, kAssetScheme, core.context.remote_bridge_grants);
    if (route.kind == BridgeRoute::Kind::Refused) return json::quoted(not_allowed(route));
    return std::nullopt;
}

void serve_bridge_call(AppCore& core, const std::string& label, const std::string& origin,
                       const RequestHeader& header, std::string payload_json,
                       std::unique_ptr<InvocationReply> reply, Invocation::Parts parts) {
    if (core.find_window(label) == nullptr) return reject(*reply, window_not_found(label));
    BridgeRoute route =
        route_request(header, origin, label, kAssetScheme, core.context.remote_bridge_grants);
    // Moves the reply, payload, parts and route name out, so it may be called once, and neither
    // `reply` nor `route.name` may be used after it.
    const auto invocation = [&] {
        return Invocation(std::move(route.name), std::move(payload_json), Window(*core.app, label),
                          origin, std::move(reply), std::move(parts));
    };
    switch (route.kind) {
        case BridgeRoute::Kind::Refused:
            return reject(*reply, not_allowed(route));
        case BridgeRoute::Kind::Access:
            return reply->resolve(std::string("{\"page_api\":") +
                                  (route.access.page_api ? "true" : "false") + "}");
        case BridgeRoute::Kind::Window:
            return window_operations().dispatch(*core.app, invocation());
        case BridgeRoute::Kind::Shell:
            return shell_operations().dispatch(*core.app, invocation());
        case BridgeRoute::Kind::Service: {
            Service* service = core.app->service(route.service);
            if (service == nullptr) return reject(*reply, "plugin " + route.service + " not found");
            const CommandTable* commands = service->commands();
            // Must come before invocation(), which would take both the name and the reply this
            // rejection needs.
            if (commands == nullptr) return reject(*reply, command_not_found(route.name));
            return commands->dispatch(*core.app, invocation());
        }
        case BridgeRoute::Kind::AppCommand:
            return core.commands.dispatch(*core.app, invocation());
    }
}

void emit_event(AppCore& core, std::string_view label, NativeWindow& window, std::string_view event,
                std::string_view payload_json, std::string_view also_to_origin) {
    const auto origin = origin_of_url(window.uri());
    // A document whose address yields no origin gets no event, since there would be nothing to
    // check its access by.
    if (!origin) return;
    const std::string serialized = origin->serialized();
    if (serialized != also_to_origin &&
        !bridge_access(serialized, label, kAssetScheme, core.context.remote_bridge_grants).any())
        return;
    std::string message = "{\"event\":" + json::quoted(event) + ",\"payload\":";
    // Inserted unquoted, so it must already be valid JSON. Event "saved" with payload {"n":1}
    // gives {"event":"saved","payload":{"n":1}}, which is then quoted as a whole to become one
    // string argument.
    message += payload_json;
    message += "}";
    // Both arguments are string literals: the event reaches the page as data, never as code,
    // and the relay drops it if the document has changed origin since.
    window.evaluate_script(
        "window.__halvikEmit(" + json::quoted(message) + "," + json::quoted(serialized) + ")",
        kBridgeWorld);
}

}  // namespace halvik::shell
