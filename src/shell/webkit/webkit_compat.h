// The one place the engine's code meets the difference between WebKitGTK 4.1 (on GTK 3) and
// WebKitGTK 6.0 (on GTK 4). The engine's files include this instead of WebKit's header and call
// these where the two APIs part; HALVIK_WEBKIT_6 is set by the build of the GTK 4 backend.
#pragma once

#if HALVIK_WEBKIT_6
#include <webkit/webkit.h>
#else
#include <webkit2/webkit2.h>
#endif

#include <string>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "shell/sandbox_policy.h"

namespace halvik::shell::webkit_compat {

#if HALVIK_WEBKIT_6
// 6.0 keeps storage, cookies, TLS and downloads on a network session beside the context; the
// context carries the application's one session so the engine's code asks only for the context.
inline constexpr const char* kNetworkSessionKey = "halvik-network-session";

inline WebKitNetworkSession* network_session(WebKitWebContext* context) {
    auto* session = attached_data<GObjectPtr<WebKitNetworkSession>>(context, kNetworkSessionKey);
    return session != nullptr ? session->get() : nullptr;
}
#endif

// A context whose pages keep their data in `data_dir` and `cache_dir`, with cookies in
// `cookie_file`. `sandboxed`: web processes start in WebKit's sandbox, which 6.0 always does
// (the backend on 6.0 refuses to start where the sandbox cannot).
inline GObjectPtr<WebKitWebContext> make_context(const char* data_dir, const char* cache_dir,
                                                 const char* cookie_file, bool sandboxed) {
#if HALVIK_WEBKIT_6
    (void)sandboxed;
    auto context = GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new());
    auto session =
        GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data_dir, cache_dir));
    webkit_cookie_manager_set_persistent_storage(
        webkit_network_session_get_cookie_manager(session.get()), cookie_file,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    attach_data(context.get(), kNetworkSessionKey,
                std::make_unique<GObjectPtr<WebKitNetworkSession>>(std::move(session)));
    return context;
#else
    auto manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data_dir,
                     "base-cache-directory", cache_dir, nullptr)));
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(manager.get()), cookie_file,
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    auto context = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_sandbox_enabled(context.get(), sandboxed ? TRUE : FALSE);
    return context;
#endif
}

// A web view of `context` (and, on 6.0, the network session the context carries) with these
// scripts and settings; its reference floats until a window takes it.
inline WebKitWebView* new_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                                   WebKitSettings* settings) {
    return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
#if HALVIK_WEBKIT_6
                                        "network-session", network_session(context),
#endif
                                        "user-content-manager", content, "settings", settings,
                                        nullptr));
}

// Whether pages can run where the sandbox cannot start. 4.1 turns it off for the context; 6.0
// has no switch, starts every web process in it and ends the application where the launcher
// fails, so there only WebKit's own variable lets pages run without it.
inline bool runs_pages_without_sandbox() {
#if HALVIK_WEBKIT_6
    return sandbox_switched_off(g_getenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS")).has_value();
#else
    return true;
#endif
}

inline WebKitCookieManager* cookie_manager(WebKitWebContext* context) {
#if HALVIK_WEBKIT_6
    return webkit_network_session_get_cookie_manager(network_session(context));
#else
    return webkit_website_data_manager_get_cookie_manager(
        webkit_web_context_get_website_data_manager(context));
#endif
}

// What emits "download-started" (with the download as its second argument).
inline gpointer download_source(WebKitWebContext* context) {
#if HALVIK_WEBKIT_6
    return network_session(context);
#else
    return context;
#endif
}

// 6.0 takes a file path where 4.1 takes a file URI.
inline void set_download_destination(WebKitDownload* download, const char* path) {
#if HALVIK_WEBKIT_6
    webkit_download_set_destination(download, path);
#else
    GCharPtr uri(g_filename_to_uri(path, nullptr, nullptr));
    webkit_download_set_destination(download, uri.get());
#endif
}

// 6.0 has no plug-ins and no error domain for them.
inline bool is_plugin_error(const GError* error) {
#if HALVIK_WEBKIT_6
    (void)error;
    return false;
#else
    return error->domain == WEBKIT_PLUGIN_ERROR;
#endif
}

// The label WebKit gives the stock entry `item` of a context menu; null when it is not known.
// 6.0's entries carry a GAction, which has no label: its English labels are WebKit's own.
inline const char* stock_label(WebKitContextMenuItem* item) {
#if HALVIK_WEBKIT_6
    switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK:
            return "_Download Linked File";
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK:
            return "Sa_ve Image As";
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK:
            return "_Download Video";
        case WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK:
            return "_Download Audio";
        default:
            return nullptr;
    }
#else
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    GtkAction* action = webkit_context_menu_item_get_action(item);
    return action != nullptr ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
#endif
}

// The toolkit under the view, where the engine's code touches it.

// The window the view is shown in; null before it is in one.
inline GtkWindow* window_of(GtkWidget* widget) {
#if HALVIK_WEBKIT_6
    GtkRoot* root = gtk_widget_get_root(widget);
    return GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
#else
    GtkWidget* top = gtk_widget_get_toplevel(widget);
    return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
#endif
}

inline GtkWidget* text_entry(const char* text) {
    GtkWidget* entry = gtk_entry_new();
#if HALVIK_WEBKIT_6
    gtk_editable_set_text(GTK_EDITABLE(entry), text != nullptr ? text : "");
#else
    gtk_entry_set_text(GTK_ENTRY(entry), text != nullptr ? text : "");
#endif
    return entry;
}

inline const char* entry_text(GtkWidget* entry) {
#if HALVIK_WEBKIT_6
    return gtk_editable_get_text(GTK_EDITABLE(entry));
#else
    return gtk_entry_get_text(GTK_ENTRY(entry));
#endif
}

// Adds `child` at the end of the vertical box `box`.
inline void append_to_box(GtkWidget* box, GtkWidget* child) {
#if HALVIK_WEBKIT_6
    gtk_box_append(GTK_BOX(box), child);
#else
    gtk_container_add(GTK_CONTAINER(box), child);
#endif
}

inline void present_window(GtkWidget* window) {
#if HALVIK_WEBKIT_6
    gtk_window_present(GTK_WINDOW(window));
#else
    gtk_widget_show(window);
#endif
}

inline void destroy_window(GtkWidget* window) {
#if HALVIK_WEBKIT_6
    gtk_window_destroy(GTK_WINDOW(window));
#else
    gtk_widget_destroy(window);
#endif
}

}  // namespace halvik::shell::webkit_compat
