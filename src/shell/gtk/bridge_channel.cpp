#include "shell/gtk/bridge_channel.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/bridge.h"
#include "shell/context.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/scheme_post.h"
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

// The most a call's text may hold: its large arrays travel beside it.
constexpr std::size_t kMaxCallText = std::size_t{1} << 30;
// The longest header line taken (the relay sends none longer): all that is read of a call from
// a frame the bridge serves nothing but the access query.
constexpr std::size_t kMaxHeaderLine = std::size_t{16} << 10;

void finish_with_response(WebKitURISchemeRequest* request, const std::string& text, guint status,
                          const char* content_type) {
    const auto size = static_cast<gint64>(text.size());
    auto bytes = GBytesPtr::adopt(g_bytes_new(text.data(), text.size()));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), status, nullptr);
    webkit_uri_scheme_response_set_content_type(response.get(), content_type);
    // The relay posts with its page's origin; it alone knows where to post.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void finish_with_text(WebKitURISchemeRequest* request, const std::string& json) {
    finish_with_response(request, json, SOUP_STATUS_OK, "application/json");
}

// A post the bridge does not take: the relay fails the call with the reason.
void refuse_post(WebKitURISchemeRequest* request, const std::string& reason) {
    finish_with_response(request, reason, SOUP_STATUS_FORBIDDEN, "text/plain; charset=utf-8");
}

// A post that did not come from the relay: it learns nothing, not even a status.
void fail_post(WebKitURISchemeRequest* request) {
    ErrorSlot error;
    g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED,
                        "only the bridge posts here");
    webkit_uri_scheme_request_finish_error(request, *error.out());
}

// Settles one page call by answering the relay's post. Replies may be given on any thread;
// everything that touches WebKit happens on the loop, including dropping the references.
class PostReply final : public InvocationReply {
  public:
    PostReply(WebKitURISchemeRequest* request, std::string id)
        : pending_(std::make_unique<Pending>(
              Pending{GObjectPtr<WebKitURISchemeRequest>::retain(request), std::move(id)})) {}
    PostReply(const PostReply&) = delete;
    PostReply& operator=(const PostReply&) = delete;
    ~PostReply() override {
        if (pending_) settle(false, "\"the call was dropped without an answer\"");
    }

    void resolve(std::string json_value) override { settle(true, json_value); }
    void reject(std::string json_value) override { settle(false, json_value); }

  private:
    struct Pending {
        GObjectPtr<WebKitURISchemeRequest> request;
        std::string id;
    };

    void settle(bool ok, const std::string& json_value) {
        if (settled_.exchange(true)) return;
        std::shared_ptr<Pending> pending(std::move(pending_));
        post_to_loop([pending, envelope = reply_envelope(pending->id, ok, json_value)] {
            finish_with_text(pending->request.get(), envelope);
        });
    }

    std::unique_ptr<Pending> pending_;
    std::atomic<bool> settled_{false};
};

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

// Takes the next line of `text` ("" and the rest when there is none).
std::string_view next_line(std::string_view& text) {
    const auto newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    return line;
}

// Who is posting: the calling frame's origin, the one the engine put on the post, which no
// script can set; the window it is in; and whether the bridge serves that frame anything beyond
// the access query.
struct Poster {
    std::string origin;
    std::string label;
    bool served = false;
};

// A call from a frame the bridge serves nothing but the access query, answered from its header
// alone: routed as any call, the access query is answered and everything else refused.
void serve_unserved_call(GtkShell& shell, WebKitURISchemeRequest* request, const Poster& poster,
                         const RequestHeader& header) {
    serve_bridge_call(shell.core, poster.label, poster.origin, header, "{}",
                      std::make_unique<PostReply>(request, header.id));
}

// A call: "HEADER\nUPLOADS\nPAYLOAD". From a frame the bridge serves nothing but the access
// query, only the header line is read, the rest left unread however long it is.
void serve_call(GtkShell& shell, WebKitURISchemeRequest* request, const Poster& poster) {
    if (!poster.served) {
        auto line = read_post_first_line(request, kMaxHeaderLine);
        if (!line) return refuse_post(request, line.error());
        const auto header = *line ? parse_request_header(**line) : std::nullopt;
        if (!header) return refuse_post(request, "not a bridge call");
        return serve_unserved_call(shell, request, poster, *header);
    }
    auto body = read_post_body(request, std::size_t{64} << 10, kMaxCallText);
    if (!body) return refuse_post(request, body.error());
    if (body->size() > kMaxCallText) return refuse_post(request, "the call is too large");
    std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    const auto header = parse_request_header(next_line(text));
    if (!header) return refuse_post(request, "not a bridge call");
    const std::string upload_ids(next_line(text));
    std::string payload(text);
    // The text is copied out; a large call is not kept twice.
    text = {};
    body = Chunk();

    auto reply = std::make_unique<PostReply>(request, header->id);
    auto parts = take_parts(shell.uploads, upload_ids, poster.origin);
    if (!parts) return reply->reject(json::quoted(parts.error()));
    serve_bridge_call(shell.core, poster.label, poster.origin, *header, std::move(payload),
                      std::move(reply), std::move(parts).value());
}

// A call asked about before the relay sends its byte arrays or a long text (a CallQuestion).
// Answered "null" when the call would be taken, or else with the call's final answer: a frame
// the bridge serves nothing but the access query is answered in full here, and never sends the
// rest.
void serve_ask(GtkShell& shell, WebKitURISchemeRequest* request, const Poster& poster) {
    auto body = read_post_body(request, 1024, kMaxHeaderLine + 32);
    if (!body) return refuse_post(request, body.error());
    const auto question = parse_call_question(
        std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
    if (!question) return refuse_post(request, "not a bridge call");
    const RequestHeader& header = question->header;
    if (!poster.served) return serve_unserved_call(shell, request, poster, header);
    std::optional<std::string> refusal =
        refusal_of(shell.core, poster.label, poster.origin, header);
    if (!refusal && question->length > kMaxCallText)
        refusal = json::quoted("the call is too large");
    finish_with_text(request, refusal ? reply_envelope(header.id, false, *refusal) : "null");
}

// Drops uploads that wait too long when they are due, not only when the next chunk comes: their
// files go with them. Armed while uploads wait.
void keep_expiring_uploads(GtkShell& shell) {
    if (shell.upload_expiry.armed()) return;
    const auto next = shell.uploads.next_expiry();
    if (!next) return;
    shell.upload_expiry.arm_at(*next, [&shell] {
        shell.uploads.expire();
        keep_expiring_uploads(shell);
    });
}

// Takes a chunk of a call's bytes, from a frame the bridge serves only: any other is refused
// before its body is read. The body is in this process already, a few megabytes at most, so
// reading it here costs the loop a copy of that much. The answer, which lets the relay post the
// next chunk, waits until the chunks before this one are written.
void receive_chunk(GtkShell& shell, WebKitURISchemeRequest* request, std::string_view path,
                   const Poster& poster) {
    if (!poster.served)
        return refuse_post(request, "not allowed: this page may not send bytes to the bridge");
    auto chunk = read_post_body(request, ByteUploads::kChunkSize, ByteUploads::kMaxChunk);
    if (!chunk) return refuse_post(request, chunk.error());
    // May run on a spool's thread: the reference moves on to the loop, where it is dropped.
    auto held = std::make_shared<GObjectPtr<WebKitURISchemeRequest>>(
        GObjectPtr<WebKitURISchemeRequest>::retain(request));
    auto answer = [held] {
        post_to_loop([request = std::move(*held)] { finish_with_text(request.get(), "null"); });
    };
    Status received = shell.uploads.receive(path, poster.origin, std::move(chunk).value(), answer);
    if (!received) return refuse_post(request, received.error());
    keep_expiring_uploads(shell);
}

void serve_bridge_post(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<GtkShell*>(data);
    const char* origin =
        soup_message_headers_get_one(webkit_uri_scheme_request_get_http_headers(request), "Origin");
    const char* path = webkit_uri_scheme_request_get_path(request);
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0 ||
        origin == nullptr || path == nullptr || !is_bridge_address(path, shell.uploads))
        return fail_post(request);
    Poster poster{origin, shell.label_showing(webkit_uri_scheme_request_get_web_view(request))};
    poster.served = serves_payloads(poster.origin, poster.label, kAssetScheme,
                                    shell.core.context.remote_bridge_grants);
    if (is_ask_address(path, shell.uploads)) return serve_ask(shell, request, poster);
    if (is_call_address(path, shell.uploads)) return serve_call(shell, request, poster);
    receive_chunk(shell, request, path, poster);
}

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

}  // namespace

void install_bridge(GtkShell& shell, WebKitUserContentManager* content) {
    add_script(content, embedded::bridge_page_js, nullptr);
    // Only the isolated world knows where to post.
    add_script(content,
               "var halvikBridgeBase = " + json::quoted(bridge_base(kBridgeScheme, shell.uploads)) +
                   ";\n" + std::string(embedded::bridge_relay_js),
               kBridgeWorld);
}

void register_bridge_scheme(GtkShell& shell, WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kBridgeScheme, serve_bridge_post, &shell,
                                           nullptr);
    // Posted to by the bridge's isolated world in any page, https ones included; what it accepts
    // is decided by the secret in the address and the origin on the post.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kBridgeScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kBridgeScheme);
}

}  // namespace halvik::shell
