/*
 * Builds a window's web view and derives from the page's title what the desktop shows.
 * make_window_view fills a content manager with the page scripts and the bridge, prepares the
 * settings, creates the view from both and then attaches the handlers that need an existing view.
 * The title and the unread count are read from the view on each call, so callers ask again when
 * the title changes.
 */
#include "shell/webkit/window_view.h"

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "shell/context.h"
#include "shell/dbus/launcher_entry.h"
#include "shell/webkit/bridge_channel.h"
#include "shell/webkit/downloads.h"
#include "shell/webkit/ended_pages.h"
#include "shell/webkit/failed_loads.h"
#include "shell/webkit/page_layer.h"
#include "shell/webkit/view_label.h"
#include "shell/webkit/webkit_backend.h"
#include "shell/webkit/webkit_ptr.h"
#include "util/text/unread_count.h"
#include "util/text/window_title.h"

namespace halvik::shell {

namespace {

// The script goes into every frame before the document's own scripts run; the two null lists put
// no limit on addresses. The content manager takes its own reference, so the local one may go at
// the end.
void add_page_script(WebKitUserContentManager* content, const std::string& source) {
    const auto script = BoxedPtr<WebKitUserScript>::adopt(
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

std::string page_title(WebKitWebView* view) {
    const gchar* title = webkit_web_view_get_title(view);
    return title != nullptr ? title : "";
}

}  // namespace

Result<std::string> window_location(const std::string& location) {
    ErrorSlot error;
    // A relative location lands under kAssetBaseUrl, while one with its own scheme keeps its
    // scheme and host. Null means it could not be parsed, and the error says why.
    gchar* resolved =
        g_uri_resolve_relative(kAssetBaseUrl, location.c_str(), G_URI_FLAGS_NONE, error.out());
    if (resolved == nullptr)
        return fail("invalid window location \"" + location + "\": " + error.message());
    return take_string(resolved);
}

WebKitWebView* make_window_view(WebKitBackend& backend, const WindowSpec& window_spec) {
    BackendHost& host = backend.host();
    // This reference and the one on the settings end with the function; the view holds its own on
    // both.
    auto content = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    for (const auto& source : window_spec.page_scripts) add_page_script(content.get(), source);
    install_bridge(host, content.get());

    auto settings = GObjectPtr<WebKitSettings>::adopt(webkit_settings_new());
    if (!window_spec.user_agent.empty())
        webkit_settings_set_user_agent(settings.get(), window_spec.user_agent.c_str());
    webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
    // The mode is read as the view is made, so a view made after a turn to software starts in
    // software.
    tune_web_settings(settings.get(), backend.rendering().mode);

    WebKitWebView* view =
        webkit_compat::new_web_view(backend.web_context(), content.get(), settings.get());
    label_view(view, window_spec.label);
    install_page_layer(host, view, window_spec.label);
    handle_failed_loads(backend.context(), view);
    recover_ended_pages(backend.rendering(), view);
    report_navigations(host, view, window_spec.label);
    return view;
}

std::string window_title_of(WebKitWebView* view, const std::string& fallback) {
    const std::string title = window_title(page_title(view));
    return title.empty() ? fallback : title;
}

void show_unread_count(LauncherEntry* launcher_entry, WebKitWebView* view) {
    // Reads the page's raw title, not the text window_title_of gives, so the fallback is never
    // searched for a count.
    if (launcher_entry != nullptr)
        launcher_entry->show_count(unread_count_in_title(page_title(view)));
}

}  // namespace halvik::shell
