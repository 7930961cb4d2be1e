#include "shell/gtk/web_context.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "shell/bridge.h"
#include "shell/gtk/gtk_shell.h"

namespace halvik::shell {

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const auto& context = *static_cast<const ShellContext*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    auto asset = context.assets.find(path != nullptr ? path : "/");
    if (!asset) {
        ErrorSlot error;
        g_set_error(error.out(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no packaged asset at %s",
                    path != nullptr ? path : "/");
        webkit_uri_scheme_request_finish_error(request, *error.out());
        return;
    }
    const auto size = static_cast<gint64>(asset->contents.size());
    const auto bytes =
        GBytesPtr::adopt(g_bytes_new(asset->contents.data(), asset->contents.size()));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    webkit_uri_scheme_request_finish(request, stream.get(), size, asset->mime_type.c_str());
}

// The whole body of a posted chunk, up to one byte more than a chunk may hold.
Result<Bytes> read_chunk(WebKitURISchemeRequest* request) {
    auto body = GObjectPtr<GInputStream>::adopt(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return fail("the chunk has no body");
    // Read straight into the chunk, sized for what the relay sends; a larger one grows it.
    Bytes chunk(ByteUploads::kChunkSize);
    std::size_t filled = 0;
    while (filled <= ByteUploads::kMaxChunk) {
        if (filled == chunk.size()) chunk.resize(chunk.size() * 2);
        ErrorSlot error;
        const gssize got = g_input_stream_read(body.get(), chunk.data() + filled,
                                               chunk.size() - filled, nullptr, error.out());
        if (got < 0) return fail(std::string("the chunk could not be read: ") + error.message());
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    chunk.resize(filled);
    return chunk;
}

// Takes a chunk of a page call's bytes from the relay. The body is in this process already, a
// few megabytes at most, so reading it here costs the loop a copy of that much.
void receive_upload(WebKitURISchemeRequest* request, gpointer data) {
    auto& uploads = *static_cast<ByteUploads*>(data);
    Status received = fail("only chunks are posted here");
    if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") == 0) {
        const char* origin = soup_message_headers_get_one(
            webkit_uri_scheme_request_get_http_headers(request), "Origin");
        auto chunk = read_chunk(request);
        const char* path = webkit_uri_scheme_request_get_path(request);
        received = !chunk ? Status(fail(chunk.error()))
                          : uploads.receive(path != nullptr ? path : "",
                                            origin != nullptr ? origin : "", *chunk);
    }
    if (!received) {
        ErrorSlot error;
        g_set_error_literal(error.out(), G_IO_ERROR, G_IO_ERROR_INVALID_DATA,
                            received.error().c_str());
        webkit_uri_scheme_request_finish_error(request, *error.out());
        return;
    }
    auto empty = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new());
    auto response =
        GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(empty.get(), 0));
    // The relay posts with its page's origin; the answer carries nothing but that it arrived.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Pages keep cookies, local storage and caches per application, under the bundle identifier, so
// a sign-in survives restarts and two packaged apps never share a session.
GObjectPtr<WebKitWebsiteDataManager> make_data_manager(const std::string& bundle_identifier) {
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), bundle_identifier.c_str(), nullptr));
    GCharPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), bundle_identifier.c_str(), nullptr));
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir.get(),
                     "base-cache-directory", cache_dir.get(), nullptr)));
    GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    g_mkdir_with_parents(data_dir.get(), 0700);
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file.get(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    return manager;
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(GtkShell& shell) {
    auto manager = make_data_manager(shell.core.context.bundle_identifier);
    auto context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_register_uri_scheme(context.get(), kAssetScheme, serve_asset,
                                           &shell.core.context, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    // Packaged pages hold the bridge with every service: no remote page may show one, in a
    // frame or by navigating to it, nor read one. Only packaged pages and the application
    // itself (the start page) may.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kAssetScheme);
    // Posted to by the bridge's isolated world in any page, https ones included; what it
    // accepts is decided by the secret in the address and the origin (ByteUploads).
    webkit_web_context_register_uri_scheme(context.get(), kUploadScheme, receive_upload,
                                           &shell.uploads, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(security, kUploadScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kUploadScheme);
    return context;
}

}  // namespace halvik::shell
