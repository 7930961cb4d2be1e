#include "shell/gtk/bridge_channel.h"

#include <jsc/jsc.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "shell/bridge.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/webkit_ptr.h"
#include "util/json_writer.h"

// The embedding step names these after the embedded files.
// NOLINTBEGIN(readability-identifier-naming)
namespace halvik::embedded {
extern const std::string_view bridge_page_js;
extern const std::string_view bridge_relay_js;
}  // namespace halvik::embedded
// NOLINTEND(readability-identifier-naming)

namespace halvik::shell {

namespace {

std::optional<std::string> string_property(JSCValue* object, const char* name) {
    auto value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
    if (!value || !jsc_value_is_string(value.get())) return std::nullopt;
    return take_string(jsc_value_to_string(value.get()));
}

// Settles one page call. Replies may be given on any thread; everything that touches WebKit
// happens on the loop, including dropping the references.
class ScriptReply final : public InvocationReply {
  public:
    ScriptReply(WebKitScriptMessageReply* reply, JSCContext* context, std::string id)
        : pending_(std::make_unique<Pending>(
              Pending{BoxedPtr<WebKitScriptMessageReply>::retain(reply),
                      GObjectPtr<JSCContext>::retain(context), std::move(id)})) {}
    ScriptReply(const ScriptReply&) = delete;
    ScriptReply& operator=(const ScriptReply&) = delete;
    ~ScriptReply() override {
        if (pending_) settle(false, "\"the call was dropped without an answer\"");
    }

    void resolve(std::string json_value) override { settle(true, json_value); }
    void reject(std::string json_value) override { settle(false, json_value); }

  private:
    struct Pending {
        BoxedPtr<WebKitScriptMessageReply> reply;
        GObjectPtr<JSCContext> context;
        std::string id;
    };

    void settle(bool ok, const std::string& json_value) {
        if (settled_.exchange(true)) return;
        std::shared_ptr<Pending> pending(std::move(pending_));
        post_to_loop([pending, envelope = reply_envelope(pending->id, ok, json_value)] {
            auto value = GObjectPtr<JSCValue>::adopt(
                jsc_value_new_string(pending->context.get(), envelope.c_str()));
            webkit_script_message_reply_return_value(pending->reply.get(), value.get());
        });
    }

    std::unique_ptr<Pending> pending_;
    std::atomic<bool> settled_{false};
};

void add_script(WebKitUserContentManager* content, std::string_view source, const char* world) {
    const std::string text(source);
    const auto script = BoxedPtr<WebKitUserScript>::adopt(
        world == nullptr
            ? webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

// The uploads a call names ("ID,ID,…", in the order of its parts), taken out of the store; the
// first that is missing or not the frame's fails the call.
Result<Invocation::Parts> take_parts(ByteUploads& uploads, std::string_view ids,
                                     std::string_view origin) {
    Invocation::Parts parts;
    while (!ids.empty()) {
        const auto comma = ids.find(',');
        auto part = uploads.take(ids.substr(0, comma), origin);
        if (!part) return fail(part.error());
        parts.push_back(std::move(part).value());
        ids = comma == std::string_view::npos ? std::string_view() : ids.substr(comma + 1);
    }
    return parts;
}

}  // namespace

void install_bridge(GtkShell& shell, WebKitUserContentManager* content, const std::string& label) {
    add_script(content, embedded::bridge_page_js, nullptr);
    // The handler is connected before the relay can post anything.
    connect_signal<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
        content, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
        [&shell, label](WebKitUserContentManager*, JSCValue* message,
                        WebKitScriptMessageReply* reply) -> gboolean {
            if (!jsc_value_is_object(message)) return FALSE;
            auto origin = string_property(message, "origin");
            auto header_text = string_property(message, "header");
            auto payload = string_property(message, "payload");
            if (!origin || !header_text || !payload) return FALSE;
            const auto header = parse_request_header(*header_text);
            if (!header) return FALSE;
            auto answer =
                std::make_unique<ScriptReply>(reply, jsc_value_get_context(message), header->id);
            auto parts = take_parts(shell.uploads, string_property(message, "uploads").value_or(""),
                                    *origin);
            if (!parts) {
                answer->reject(json::quoted(parts.error()));
                return TRUE;
            }
            serve_bridge_call(shell.core, label, *origin, *header, std::move(*payload),
                              std::move(answer), std::move(parts).value());
            return TRUE;
        });
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kBridgeHandler,
                                                                           kBridgeWorld);
    // Only the isolated world knows where large byte arrays go.
    add_script(content,
               "var halvikUploadBase = " + json::quoted(upload_base(kUploadScheme, shell.uploads)) +
                   ";\n" + std::string(embedded::bridge_relay_js),
               kBridgeWorld);
}

}  // namespace halvik::shell
