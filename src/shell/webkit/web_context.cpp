#include "shell/webkit/web_context.h"

#include <gio/gio.h>

#include <string>

#include "shell/backend_host.h"
#include "shell/webkit/bridge_channel.h"
#include "shell/webkit/workarounds.h"

namespace halvik::shell {

namespace {

void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    const ShellContext& context = static_cast<const BackendHost*>(data)->context();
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

// Pages keep cookies, local storage and caches per application, under the bundle identifier, so
// a sign-in survives restarts and two packaged apps never share a session.
GObjectPtr<WebKitWebContext> make_context(const std::string& bundle_identifier, bool sandboxed) {
    GCharPtr data_dir(g_build_filename(g_get_user_data_dir(), bundle_identifier.c_str(), nullptr));
    GCharPtr cache_dir(
        g_build_filename(g_get_user_cache_dir(), bundle_identifier.c_str(), nullptr));
    GCharPtr cookie_file(g_build_filename(data_dir.get(), "cookies.sqlite", nullptr));
    g_mkdir_with_parents(data_dir.get(), 0700);
    return webkit_compat::make_context(data_dir.get(), cache_dir.get(), cookie_file.get(),
                                       sandboxed);
}

}  // namespace

GObjectPtr<WebKitWebContext> make_web_context(BackendHost& host, bool sandboxed, bool wayland) {
    // Pages run where the user's files are not: in a mount namespace of their own that holds
    // the system's libraries and data, fonts, the display and a filtered session bus, and of
    // the home folder only what WebKit binds itself (the cache folder, the application's media
    // keys). What a page needs of the user's files crosses over the UI and network processes
    // (files chosen in the file chooser, downloads, the bridge's saves), so no folder of the
    // user's is added. Set before the first web process starts, as WebKit requires.
    auto context = make_context(host.context().bundle_identifier, sandboxed);
    if (sandboxed && wayland) workarounds::give_sandbox_the_wayland_socket(context.get());
    webkit_web_context_register_uri_scheme(context.get(), kAssetScheme, serve_asset, &host,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, kAssetScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
    // Packaged pages hold the bridge with every service: no remote page may show one, in a
    // frame or by navigating to it, nor read one. Only packaged pages and the application
    // itself (the start page) may.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, kAssetScheme);
    register_bridge_scheme(host, context.get());
    return context;
}

}  // namespace halvik::shell
