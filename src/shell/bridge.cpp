#include "shell/bridge.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <type_traits>
#include <utility>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/commands.h"
#include "shell/context.h"
#include "util/web/external_open.h"
#include "util/text/json_writer.h"
#include "util/web/origin_access.h"

namespace halvik::shell {

namespace {

void reject(InvocationReply& reply, std::string_view text) {
    reply.reject(json::quoted(text));
}

// A member of a small page-API argument object, or nothing when absent or of another type.
template <class T>
std::optional<T> small_argument(const std::string& payload, const char* key) {
    const auto arguments = nlohmann::json::parse(payload, nullptr, false);
    if (!arguments.is_object()) return std::nullopt;
    const auto member = arguments.find(key);
    if (member == arguments.end()) return std::nullopt;
    if constexpr (std::is_same_v<T, bool>) {
        if (!member->is_boolean()) return std::nullopt;
    } else {
        if (!member->is_string()) return std::nullopt;
    }
    return member->template get<T>();
}

void serve_window_operation(NativeWindow& window, const std::string& name,
                            const std::string& payload, InvocationReply& reply) {
    if (name == "start_dragging") {
        window.start_dragging();
        reply.resolve("null");
    } else if (name == "is_fullscreen") {
        reply.resolve(window.is_fullscreen() ? "true" : "false");
    } else if (name == "set_fullscreen") {
        const auto on = small_argument<bool>(payload, "fullscreen");
        if (!on) return reject(reply, "set_fullscreen needs a boolean `fullscreen`");
        window.set_fullscreen(*on);
        reply.resolve("null");
    } else {
        reject(reply, "window operation " + name + " not found");
    }
}

void serve_shell_operation(Backend& backend, const std::string& name, const std::string& payload,
                           std::unique_ptr<InvocationReply> reply) {
    if (name != "open") return reject(*reply, "shell operation not found");
    const auto url = small_argument<std::string>(payload, "url");
    if (!url) return reject(*reply, "open needs a string `url`");
    if (!may_open_externally(*url))
        return reject(*reply, "refused to open \"" + *url +
                                  "\": only http, https, mailto and tel addresses are opened");
    backend.open_externally(
        *url, [reply = std::shared_ptr<InvocationReply>(std::move(reply))](const Status& opened) {
            if (opened)
                reply->resolve("null");
            else
                reject(*reply, opened.error());
        });
}

std::string window_not_found(const std::string& label) {
    return "window not found: " + label;
}

std::string not_allowed(const BridgeRoute& route) {
    return "not allowed: " + route.reason;
}

}  // namespace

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
    NativeWindow* window = core.find_window(label);
    if (window == nullptr) return reject(*reply, window_not_found(label));
    BridgeRoute route =
        route_request(header, origin, label, kAssetScheme, core.context.remote_bridge_grants);
    switch (route.kind) {
        case BridgeRoute::Kind::Refused:
            return reject(*reply, not_allowed(route));
        case BridgeRoute::Kind::Access:
            return reply->resolve(std::string("{\"page_api\":") +
                                  (route.access.page_api ? "true" : "false") + "}");
        case BridgeRoute::Kind::Window:
            return serve_window_operation(*window, route.name, payload_json, *reply);
        case BridgeRoute::Kind::Shell:
            return serve_shell_operation(*core.backend, route.name, payload_json, std::move(reply));
        case BridgeRoute::Kind::Service: {
            Service* service = core.app->service(route.service);
            if (service == nullptr) return reject(*reply, "plugin " + route.service + " not found");
            const CommandTable* commands = service->commands();
            Invocation invocation(std::move(route.name), std::move(payload_json),
                                  Window(*core.app, label), origin, std::move(reply),
                                  std::move(parts));
            if (commands == nullptr)
                return invocation.settle(Status(fail(command_not_found(invocation.command()))));
            return commands->dispatch(*core.app, std::move(invocation));
        }
        case BridgeRoute::Kind::AppCommand:
            return core.commands.dispatch(
                *core.app,
                Invocation(std::move(route.name), std::move(payload_json), Window(*core.app, label),
                           origin, std::move(reply), std::move(parts)));
    }
}

void emit_event(AppCore& core, std::string_view label, NativeWindow& window, std::string_view event,
                std::string_view payload_json, std::string_view also_to_origin) {
    const auto origin = origin_of_url(window.uri());
    if (!origin) return;
    const std::string serialized = origin->serialized();
    if (serialized != also_to_origin &&
        !bridge_access(serialized, label, kAssetScheme, core.context.remote_bridge_grants).any())
        return;
    std::string message = "{\"event\":" + json::quoted(event) + ",\"payload\":";
    message += payload_json;
    message += "}";
    // Both arguments are string literals: the event reaches the page as data, never as code,
    // and the relay drops it if the document has changed origin since.
    window.evaluate_script(
        "window.__halvikEmit(" + json::quoted(message) + "," + json::quoted(serialized) + ")",
        kBridgeWorld);
}

}  // namespace halvik::shell
