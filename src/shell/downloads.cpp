#include "shell/downloads.h"

#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/gobject_ptr.h"

namespace halvik::shell {

namespace {

// What one download has got so far; lives as long as the WebKitDownload.
struct DownloadTracking {
    AppState* state;
    std::string window_label;
    std::optional<std::string> path;  // the file reserved for it
    bool failed = false;
};

std::string window_of(AppState& state, WebKitDownload* download) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    for (const auto& [label, window] : state.windows)
        if (window->web_view() == view) return label;
    // Not started by one of our pages (e.g. a service worker): notices go to the first window.
    return state.windows.empty() ? std::string() : state.windows.begin()->first;
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_filename, gpointer data) {
    auto& tracking = *static_cast<DownloadTracking*>(data);
    const Window window(*tracking.state->app, tracking.window_label);
    // Without a name from the server, WebKit makes one from the address, decoded its own way.
    WebKitURIResponse* response = webkit_download_get_response(download);
    std::optional<std::string> named_after;
    if (response != nullptr && webkit_uri_response_get_suggested_filename(response) == nullptr)
        named_after = webkit_uri_response_get_uri(response);
    auto path = tracking.state->download_handler.destination(
        window, suggested_filename != nullptr ? suggested_filename : "", std::move(named_after));
    if (!path) {
        tracking.failed = true;
        webkit_download_cancel(download);
        return TRUE;
    }
    tracking.path = *path;
    GCharPtr uri(g_filename_to_uri(path->c_str(), nullptr, nullptr));
    // The handler created the (empty) file exclusively to reserve the name: WebKit replaces it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_download_set_destination(download, uri.get());
    return TRUE;
}

void on_failed(WebKitDownload*, GError*, gpointer data) {
    static_cast<DownloadTracking*>(data)->failed = true;
}

void on_finished(WebKitDownload*, gpointer data) {
    auto& tracking = *static_cast<DownloadTracking*>(data);
    const Window window(*tracking.state->app, tracking.window_label);
    tracking.state->download_handler.finished(
        window, tracking.path.value_or(""),
        tracking.failed ? Status(fail("the download failed")) : Status());
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto& state = *static_cast<AppState*>(data);
    if (!state.download_handler.destination) return;  // WebKit's own behaviour
    auto* tracking = new DownloadTracking{&state, window_of(state, download), std::nullopt};
    // Freed with the download object.
    g_object_set_data_full(G_OBJECT(download), "halvik-download", tracking,
                           [](gpointer p) { delete static_cast<DownloadTracking*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), tracking);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), tracking);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), tracking);
    state.download_handler.started(Window(*state.app, tracking->window_label));
}

}  // namespace

void handle_web_view_downloads(AppState& state) {
    g_signal_connect(state.web_context.get(), "download-started", G_CALLBACK(on_download_started),
                     &state);
}

}  // namespace halvik::shell
