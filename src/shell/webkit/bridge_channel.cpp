/*
 * Carries the bridge over a custom URI scheme in WebKit. Two scripts are put into each frame, one
 * in the page's own world and one in an isolated world, and the relay's posts arrive at the
 * scheme's callback. That callback turns the request into plain values for the host, along with an
 * answer object that can finish the request later. The host is held as a bare pointer, so it must
 * outlive the web context's use of the scheme.
 */
#include "shell/webkit/bridge_channel.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

#include "glib/gobject_ptr.h"
#include "shell/backend_host.h"
#include "shell/webkit/scheme_post.h"
#include "shell/webkit/view_label.h"
#include "shell/webkit/webkit_ptr.h"

namespace halvik::shell {

namespace {

void finish_with_response(WebKitURISchemeRequest* request, const std::string& text, guint status,
                          const char* content_type) {
    const auto size = static_cast<gint64>(text.size());
    // The bytes are a copy, so the text may go away while WebKit is still reading the stream.
    auto bytes = GBytesPtr::adopt(g_bytes_new(text.data(), text.size()));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    // The relay posts with its page's origin; it alone knows where to post.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Without this header the engine would keep the answer from a relay running in a page of
    // another origin.
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    // The response takes ownership of the headers, so they are not freed here.
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Answers one post as the shell says, on the loop, where the request is also let go.
class SchemeAnswer final : public PostAnswer {
  public:
    // Takes its own reference, because the answer may come after the scheme callback has returned.
    explicit SchemeAnswer(WebKitURISchemeRequest* request)
        : request_(GObjectPtr<WebKitURISchemeRequest>::retain(request)) {}

    void respond(BridgeResponse response) override {
        switch (response.kind) {
            case BridgeResponse::Kind::Json:
                return finish_with_response(request_.get(), response.text, SOUP_STATUS_OK,
                                            "application/json");
            case BridgeResponse::Kind::Refused:
                return finish_with_response(request_.get(), response.text, SOUP_STATUS_FORBIDDEN,
                                            "text/plain; charset=utf-8");
            // Ends in a load error rather than an HTTP response, so the sender gets no status or
            // text, unlike a refusal, which arrives as a readable 403.
            case BridgeResponse::Kind::Failed: {
                ErrorSlot error;
                g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                                    "only the bridge posts here");
                return webkit_uri_scheme_request_finish_error(request_.get(), *error.out());
            }
        }
    }

  private:
    GObjectPtr<WebKitURISchemeRequest> request_;
};

void serve_bridge_post(WebKitURISchemeRequest* request, gpointer data) {
    auto& host = *static_cast<BackendHost*>(data);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* origin =
        soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    // A missing Origin stays distinct from an empty one; a missing method or path becomes an empty
    // string.
    BridgePost post{method != nullptr ? method : "", path != nullptr ? path : "",
                    origin != nullptr ? std::optional<std::string>(origin) : std::nullopt,
                    window_label_of(webkit_uri_scheme_request_get_web_view(request))};
    // The body lives only for this call, whereas the answer is handed over and may be kept.
    SchemePostBody body(request);
    host.serve_bridge_post(post, body, std::make_unique<SchemeAnswer>(request));
}

void add_script(WebKitUserContentManager* content, const std::string& source, const char* world) {
    // Injection at document start puts the script in place before the page's own scripts run. A
    // null world means the page's own.
    const auto script = BoxedPtr<WebKitUserScript>::adopt(
        world == nullptr
            ? webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr)
            : webkit_user_script_new_for_world(
                  source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

}  // namespace

void install_bridge(const BackendHost& host, WebKitUserContentManager* content) {
    const BridgeScripts scripts = host.bridge_scripts();
    add_script(content, scripts.page, nullptr);
    // Only the isolated world knows where to post.
    add_script(content, scripts.relay, kBridgeWorld);
}

void register_bridge_scheme(BackendHost& host, WebKitWebContext* context) {
    // No destroy callback is given, since the host is not owned here.
    webkit_web_context_register_uri_scheme(context, kBridgeScheme, serve_bridge_post, &host,
                                           nullptr);
    // Posted to by the bridge's isolated world in any page, https ones included; what it accepts
    // is decided by the secret in the address and the origin on the post.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // An https page's post to a scheme not marked secure would be blocked as mixed content.
    webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
    // Lets pages of other origins send requests to the scheme; the header on each response then
    // lets them read the answer.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

}  // namespace halvik::shell
