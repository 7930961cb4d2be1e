#include "shell/gtk/downloads.h"

#include <libsoup/soup.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "shell/app.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "util/download_source.h"
#include "util/origin_access.h"

namespace halvik::shell {

namespace {

constexpr const char* kNavigationsKey = "halvik-navigations";

// The view's latest navigation requests, and whether each followed a user's gesture. A
// navigation becomes a download after its policy decision, so the download looks its request up
// here. Bounded: a page can start navigations without end.
struct RecentNavigations {
    static constexpr std::size_t kKept = 64;
    struct Entry {
        std::string uri;
        bool user_gesture;
    };
    std::deque<Entry> entries;

    void add(std::string uri, bool user_gesture) {
        if (entries.size() == kKept) entries.pop_front();
        entries.push_back({std::move(uri), user_gesture});
    }
    // Whether the latest navigation to `uri` followed a gesture; forgets it either way.
    bool take_gesture(const std::string& uri) {
        for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
            if (entry->uri != uri) continue;
            const bool gesture = entry->user_gesture;
            entries.erase(std::next(entry).base());
            return gesture;
        }
        return false;
    }
};

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    auto* recent = attached_data<RecentNavigations>(view, kNavigationsKey);
    if (recent != nullptr && uri != nullptr)
        recent->add(uri, webkit_navigation_action_is_user_gesture(action) != FALSE);
    return FALSE;  // the decision itself stays WebKit's
}

std::string referrer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer =
        headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer != nullptr ? referrer : "";
}

// What one download has got so far; lives as long as the WebKitDownload.
struct DownloadTracking {
    GtkShell* shell;
    std::string window_label;
    std::string started_by;           // serialized origin, or empty when unknown
    std::optional<std::string> path;  // the file reserved for it
    bool failed = false;

    Window window() const { return Window(*shell->core.app, window_label); }
};

std::string window_of(const GtkShell& shell, WebKitDownload* download) {
    std::string label = shell.label_showing(webkit_download_get_web_view(download));
    if (!label.empty()) return label;
    // Not started by one of our pages (e.g. a service worker): notices go to the first window.
    const auto& windows = shell.core.windows;
    return windows.empty() ? std::string() : windows.begin()->first;
}

gboolean decide_destination(DownloadTracking& tracking, WebKitDownload* download,
                            const gchar* suggested_filename) {
    // Without a name from the server, WebKit makes one from the address, decoded its own way.
    WebKitURIResponse* response = webkit_download_get_response(download);
    std::optional<std::string> named_after;
    if (response != nullptr && webkit_uri_response_get_suggested_filename(response) == nullptr)
        named_after = webkit_uri_response_get_uri(response);
    auto path = tracking.shell->core.download_handler.destination(
        tracking.window(), suggested_filename != nullptr ? suggested_filename : "",
        std::move(named_after));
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

void download_started(GtkShell& shell, WebKitDownload* download) {
    const DownloadHandler& handler = shell.core.download_handler;
    if (!handler.destination) return;  // WebKit's own behaviour
    const std::string label = window_of(shell, download);

    WebKitURIRequest* request = webkit_download_get_request(download);
    const std::string uri = webkit_uri_request_get_uri(request);
    bool user_gesture = false;
    if (WebKitWebView* view = webkit_download_get_web_view(download)) {
        if (auto* recent = attached_data<RecentNavigations>(view, kNavigationsKey))
            user_gesture = recent->take_gesture(uri);
    }
    const auto verdict =
        judge_download(uri, referrer_of(request), user_gesture, [&](const std::string& origin) {
            return bridge_access(origin, label, kAssetScheme,
                                 shell.core.context.remote_bridge_grants)
                .page_api;
        });
    const std::string started_by = verdict.source_origin.value_or("");
    if (!verdict.allowed) {
        // Cancelled before it has a destination, so nothing reaches the disk.
        webkit_download_cancel(download);
        if (handler.refused) handler.refused(Window(*shell.core.app, label), started_by);
        return;
    }

    // Freed with the download object, after its last signal.
    auto& tracking = attach_data(
        download, "halvik-download",
        std::make_unique<DownloadTracking>(DownloadTracking{&shell, label, started_by, {}}));
    connect_signal<gboolean(WebKitDownload*, gchar*)>(
        download, "decide-destination", [&tracking](WebKitDownload* started, gchar* suggested) {
            return decide_destination(tracking, started, suggested);
        });
    connect_signal<void(WebKitDownload*, GError*)>(
        download, "failed", [&tracking](WebKitDownload*, GError*) { tracking.failed = true; });
    connect_signal<void(WebKitDownload*)>(download, "finished", [&tracking](WebKitDownload*) {
        tracking.shell->core.download_handler.finished(
            tracking.window(), tracking.path.value_or(""),
            tracking.failed ? Status(fail("the download failed")) : Status(), tracking.started_by);
    });
    handler.started(Window(*shell.core.app, label), started_by);
}

}  // namespace

void handle_web_view_downloads(GtkShell& shell) {
    connect_signal<void(WebKitWebContext*, WebKitDownload*)>(
        shell.web_context.get(), "download-started",
        [&shell](WebKitWebContext*, WebKitDownload* download) {
            download_started(shell, download);
        });
}

void track_navigation_gestures(WebKitWebView* view) {
    attach_data(view, kNavigationsKey, std::make_unique<RecentNavigations>());
    connect_signal<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [](WebKitWebView* web_view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
            return on_decide_policy(web_view, decision, type, nullptr);
        });
}

void note_user_download(WebKitWebView* view, const std::string& uri) {
    if (auto* recent = attached_data<RecentNavigations>(view, kNavigationsKey))
        recent->add(uri, true);
}

}  // namespace halvik::shell
