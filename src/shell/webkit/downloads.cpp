/*
 * Hands downloads that WebKit starts over to the shell, which leaves each to the engine, refuses
 * it or takes it. A taken download gets a WebDownload attached to it; the signal handlers then ask
 * that object for a path and tell it how the transfer ended. Separately, report_navigations passes
 * each requested address to the shell with its user-gesture flag, which the download signal itself
 * does not carry. The host is captured by reference throughout, so it must outlive the context and
 * the views.
 */
#include "shell/webkit/downloads.h"

#include <libsoup/soup.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "shell/backend_host.h"
#include "shell/webkit/view_label.h"

namespace halvik::shell {

namespace {

// Empty when the request has no HTTP headers or no Referer among them, so the shell sees one form
// for "unknown".
std::string referrer_of(WebKitURIRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    const char* referrer =
        headers != nullptr ? soup_message_headers_get_one(headers, "Referer") : nullptr;
    return referrer != nullptr ? referrer : "";
}

// Asks the shell's WebDownload for a path and gives it to WebKit. Every path returns TRUE, which
// ends the signal's emission, so no later handler picks another destination.
gboolean decide_destination(WebDownload& taken, WebKitDownload* download,
                            const gchar* suggested_filename) {
    // Without a name from the server, WebKit makes one from the address, decoded its own way.
    WebKitURIResponse* response = webkit_download_get_response(download);
    // Stays empty when the server named the file or there is no response yet; otherwise it carries
    // the response's address, so the shell can tell a made-up name from a real one.
    std::optional<std::string> named_after;
    if (response != nullptr && webkit_uri_response_get_suggested_filename(response) == nullptr)
        named_after = webkit_uri_response_get_uri(response);
    auto path = taken.destination(suggested_filename != nullptr ? suggested_filename : "",
                                  std::move(named_after));
    if (!path) {
        // The shell has no path to offer, so the transfer ends here instead of landing in WebKit's
        // default place.
        webkit_download_cancel(download);
        return TRUE;
    }
    // The shell created the (empty) file exclusively to reserve the name: WebKit replaces it.
    webkit_download_set_allow_overwrite(download, TRUE);
    webkit_compat::set_download_destination(download, path->c_str());
    return TRUE;
}

void download_started(BackendHost& host, WebKitDownload* download) {
    WebKitURIRequest* request = webkit_download_get_request(download);
    WebDownloadDecision decision =
        host.download_started(window_label_of(webkit_download_get_web_view(download)),
                              webkit_uri_request_get_uri(request), referrer_of(request));
    switch (decision.kind) {
        case WebDownloadDecision::Kind::LeftToEngine:
            // No handler is connected, so WebKit carries on with its own destination and nothing
            // further is reported.
            return;
        case WebDownloadDecision::Kind::Refused:
            // Cancelled before it has a destination, so nothing reaches the disk.
            return webkit_download_cancel(download);
        case WebDownloadDecision::Kind::Taken:
            break;
    }
    // Freed with the download object, after its last signal.
    auto& taken = attach_data(download, "halvik-download", std::move(decision.download));
    connect_signal<gboolean(WebKitDownload*, gchar*)>(
        download, "decide-destination", [&taken](WebKitDownload* started, gchar* suggested) {
            return decide_destination(taken, started, suggested);
        });
    connect_signal<void(WebKitDownload*, GError*)>(
        download, "failed", [&taken](WebKitDownload*, GError*) { taken.failed(); });
    // WebKit emits "finished" after "failed" as well, so finished() also runs for a download that
    // already had failed() called.
    connect_signal<void(WebKitDownload*)>(download, "finished",
                                          [&taken](WebKitDownload*) { taken.finished(); });
}

}  // namespace

void handle_web_view_downloads(BackendHost& host, WebKitWebContext* context) {
    connect_signal<void(GObject*, WebKitDownload*)>(
        webkit_compat::download_source(context), "download-started",
        [&host](GObject*, WebKitDownload* download) { download_started(host, download); });
}

void report_navigations(BackendHost& host, WebKitWebView* view, const std::string& label) {
    connect_signal<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [&host, label](WebKitWebView*, WebKitPolicyDecision* decision,
                       WebKitPolicyDecisionType type) -> gboolean {
            // A response decision is not a navigation decision and has no navigation action, so
            // the cast below would not fit it. New-window requests do pass and are reported like
            // ordinary navigations.
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* uri =
                webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (uri != nullptr)
                host.navigation_requested(
                    label, uri, webkit_navigation_action_is_user_gesture(action) != FALSE);
            return FALSE;  // the decision itself stays WebKit's
        });
}

}  // namespace halvik::shell
