#include "shell/bridge.h"

#include <jsc/jsc.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/context.h"
#include "shell/gobject_ptr.h"
#include "shell/invocation.h"
#include "shell/native_window.h"
#include "shell/uri.h"
#include "util/external_open.h"
#include "util/json_writer.h"
#include "util/origin_access.h"

namespace halvik::embedded {
extern const std::string_view bridge_page_js;
extern const std::string_view bridge_relay_js;
}  // namespace halvik::embedded

namespace halvik::shell {

namespace {

struct BridgeBinding {
    AppState* state;
    std::string label;
};

std::string json_string(std::string_view text) {
    std::string out;
    json::append_json_string(out, text);
    return out;
}

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    return take_string(jsc_value_to_string(value.get()));
}

// The small request header {"id":…,"kind":"…","name":"…"} the page-world half writes.
struct RequestHeader {
    std::string id;  // echoed back so the page matches the reply to its call
    std::string kind;
    std::string name;
};

std::optional<RequestHeader> parse_header(const std::string& text) {
    const auto header = nlohmann::json::parse(text, nullptr, false);
    if (!header.is_object()) return std::nullopt;
    const auto id = header.find("id");
    const auto kind = header.find("kind");
    const auto name = header.find("name");
    if (id == header.end() || !id->is_number_unsigned() || kind == header.end() ||
        !kind->is_string() || name == header.end() || !name->is_string())
        return std::nullopt;
    return RequestHeader{std::to_string(id->get<std::uint64_t>()), kind->get<std::string>(),
                         name->get<std::string>()};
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

// Settles one page call. Replies may be given on any thread; everything that touches WebKit
// happens on the loop, including dropping the references.
class ScriptReply final : public InvocationReply {
  public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string id)
        : pending_(std::make_unique<Pending>(reply, context, std::move(id))) {}

    ~ScriptReply() override {
        if (pending_) settle(false, json_string("the call was dropped without an answer"));
    }

    void resolve(std::string json_value) override { settle(true, std::move(json_value)); }
    void reject(std::string json_value) override { settle(false, std::move(json_value)); }

  private:
    struct Pending {
        Pending(WebKitScriptMessageReply* reply_in, JSCContext* context_in, std::string id_in)
            : reply(webkit_script_message_reply_ref(reply_in)),
              context(GObjectPtr<JSCContext>::retain(context_in)),
              id(std::move(id_in)) {}
        ~Pending() { webkit_script_message_reply_unref(reply); }
        Pending(const Pending&) = delete;
        Pending& operator=(const Pending&) = delete;

        WebKitScriptMessageReply* reply;
        GObjectPtr<JSCContext> context;
        std::string id;
    };

    void settle(bool ok, std::string json_value) {
        if (settled_.exchange(true)) return;
        std::shared_ptr<Pending> pending(std::move(pending_));
        std::string envelope = "{\"id\":" + pending->id +
                               (ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":") +
                               json_value + "}";
        post_to_loop([pending, envelope = std::move(envelope)] {
            auto value = GObjectPtr<JSCValue>::adopt(
                jsc_value_new_string(pending->context.get(), envelope.c_str()));
            webkit_script_message_reply_return_value(pending->reply, value.get());
        });
    }

    std::unique_ptr<Pending> pending_;
    std::atomic<bool> settled_{false};
};

void reply_now(InvocationReply& reply, const Status& status, std::string value = "null") {
    if (status)
        reply.resolve(std::move(value));
    else
        reply.reject(json_string(status.error()));
}

void open_externally(const std::string& url, std::unique_ptr<InvocationReply> reply) {
    if (!may_open_externally(url)) {
        reply->reject(json_string("refused to open \"" + url +
                                  "\": only http, https, mailto and tel addresses are opened"));
        return;
    }
    auto* slot = new std::unique_ptr<InvocationReply>(std::move(reply));
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::unique_ptr<InvocationReply>> owned(
                static_cast<std::unique_ptr<InvocationReply>*>(data));
            ErrorSlot error;
            if (g_app_info_launch_default_for_uri_finish(result, error.out()))
                (*owned)->resolve("null");
            else
                (*owned)->reject(json_string(error.message()));
        },
        slot);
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
        if (!on) return reply_now(reply, fail("set_fullscreen needs a boolean `fullscreen`"));
        if (*on)
            gtk_window_fullscreen(window.gtk_window());
        else
            gtk_window_unfullscreen(window.gtk_window());
        reply.resolve("null");
    } else {
        reply_now(reply, fail("window operation " + name + " not found"));
    }
}

void route(AppState& state, const std::string& label, const std::string& origin,
           const BridgeAccess& access, const RequestHeader& header, std::string payload,
           std::unique_ptr<InvocationReply> reply) {
    const auto refuse = [&reply](const std::string& what) {
        reply->reject(json_string("not allowed: " + what));
    };
    NativeWindow* window = state.find_window(label);
    if (window == nullptr) return reply->reject(json_string("window not found: " + label));

    // What this frame may do, so the page scripts can choose between the native commands and
    // the web view's own download path before a click's default action is gone.
    if (header.kind == "access") {
        return reply->resolve(std::string("{\"page_api\":") + (access.page_api ? "true" : "false") +
                              "}");
    }
    if (header.kind == "window" || header.kind == "shell") {
        if (!access.page_api) return refuse("this page may not use the window or shell API");
        if (header.kind == "window")
            return serve_window_operation(*window, header.name, payload, *reply);
        if (header.name != "open") return reply_now(*reply, fail("shell operation not found"));
        const auto url = small_argument<std::string>(payload, "url");
        if (!url) return reply_now(*reply, fail("open needs a string `url`"));
        return open_externally(*url, std::move(reply));
    }
    if (header.kind != "invoke") return refuse("unknown request");

    Window handle(*state.app, label);
    constexpr std::string_view kPluginPrefix = "plugin:";
    if (std::string_view(header.name).starts_with(kPluginPrefix)) {
        const std::string_view address = std::string_view(header.name).substr(kPluginPrefix.size());
        const auto bar = address.find('|');
        const std::string service_name(address.substr(0, bar));
        const std::string command(bar == std::string_view::npos ? "" : address.substr(bar + 1));
        if (!access.allows_service(service_name))
            return refuse("this page may not call the " + service_name + " service");
        Service* service = state.app->service(service_name);
        if (service == nullptr)
            return reply->reject(json_string("plugin " + service_name + " not found"));
        Invocation invocation(command, std::move(payload), handle, origin, std::move(reply));
        if (!service->handle_command(command, invocation))
            invocation.reject(json_string("command " + command + " not found"));
        return;
    }
    if (!access.page_api) return refuse("this page may not invoke commands");
    if (!state.invoke_handler)
        return reply->reject(json_string("command " + header.name + " not found"));
    state.invoke_handler(
        Invocation(header.name, std::move(payload), handle, origin, std::move(reply)));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                    gpointer data) {
    const auto& binding = *static_cast<const BridgeBinding*>(data);
    if (!jsc_value_is_object(message)) return FALSE;
    auto origin = string_property(message, "origin");
    auto header_text = string_property(message, "header");
    auto payload = string_property(message, "payload");
    if (!origin || !header_text || !payload) return FALSE;
    const auto header = parse_header(*header_text);
    if (!header) return FALSE;

    auto answer = std::make_unique<ScriptReply>(reply, jsc_value_get_context(message), header->id);
    const BridgeAccess access = bridge_access(*origin, binding.label, kAssetScheme,
                                              binding.state->context.remote_bridge_grants);
    route(*binding.state, binding.label, *origin, access, *header, std::move(*payload),
          std::move(answer));
    return TRUE;
}

}  // namespace

void install_bridge(AppState& state, WebKitUserContentManager* content, const std::string& label) {
    const std::string page(embedded::bridge_page_js);
    const std::string relay(embedded::bridge_relay_js);
    WebKitUserScript* page_script =
        webkit_user_script_new(page.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, page_script);
    webkit_user_script_unref(page_script);

    // The handler is connected before the relay can post anything.
    g_signal_connect_data(
        content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
        G_CALLBACK(on_message), new BridgeBinding{&state, label},
        [](gpointer data, GClosure*) { delete static_cast<BridgeBinding*>(data); },
        static_cast<GConnectFlags>(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                           kBridgeWorld);
    WebKitUserScript* relay_script = webkit_user_script_new_for_world(
        relay.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, relay_script);
    webkit_user_script_unref(relay_script);
}

}  // namespace halvik::shell

namespace halvik::shell {

void emit_event(AppState& state, NativeWindow& window, std::string_view event,
                std::string_view payload_json, std::string_view also_to_origin) {
    const auto origin = origin_of(webkit_web_view_get_uri(window.web_view()));
    if (!origin) return;
    if (*origin != also_to_origin &&
        !bridge_access(*origin, window.label(), kAssetScheme, state.context.remote_bridge_grants)
             .any())
        return;
    std::string message = "{\"event\":" + json_string(event) + ",\"payload\":";
    message += payload_json;
    message += "}";
    // Both arguments are string literals: the event reaches the page as data, never as code,
    // and the relay drops it if the document has changed origin since.
    const std::string script =
        "window.__halvikEmit(" + json_string(message) + "," + json_string(*origin) + ")";
    webkit_web_view_evaluate_javascript(window.web_view(), script.c_str(),
                                        static_cast<gssize>(script.size()), kBridgeWorld, nullptr,
                                        nullptr, nullptr, nullptr);
}

}  // namespace halvik::shell
