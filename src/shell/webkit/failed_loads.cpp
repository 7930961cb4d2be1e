#include "shell/webkit/failed_loads.h"

#include <gio/gio.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"
#include "util/text/ui_language.h"

namespace halvik::shell {

namespace {

constexpr const char* kStateKey = "halvik-failed-loads";

// Seconds between automatic retries while the window is shown: soon at first, then less often.
constexpr std::array<guint, 8> kRetryDelays = {3, 5, 8, 13, 20, 30, 45, 60};

bool is_web_address(const char* uri) {
    return uri != nullptr && (g_str_has_prefix(uri, "http://") != FALSE ||
                              g_str_has_prefix(uri, "https://") != FALSE);
}

bool network_available() {
    return g_network_monitor_get_network_available(g_network_monitor_get_default()) != FALSE;
}

// The host of `address`, or "".
std::string host_of(const std::string& address) {
    GUri* parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return "";
    const char* host = g_uri_get_host(parsed);
    std::string found = host != nullptr ? host : "";
    g_uri_unref(parsed);
    return found;
}

// A site on this computer needs no network.
bool on_this_computer(const std::string& host) {
    return host == "localhost" || host == "::1" || host.starts_with("127.");
}

bool is_cancellation(const GError* error) {
    return g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
           g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Why the main page at `address` failed to load, or nullopt for an ending that is no fault of
// the site's: the load was stopped or replaced, became a download, or was refused by a
// navigation decision.
std::optional<PageFault> fault_of(const GError* error, const std::string& address) {
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        webkit_compat::is_plugin_error(error))
        return std::nullopt;
    if (is_cancellation(error)) return std::nullopt;
    const bool no_network =
        !network_available() || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE);
    if (no_network && !on_this_computer(host_of(address))) return PageFault::NoNetwork;
    if (error->domain == G_RESOLVER_ERROR) return PageFault::SiteNotFound;
    if (g_error_matches(error, G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE))
        return PageFault::CertificateInvalid;
    return PageFault::NoAnswer;
}

// The site as the user knows it: its host, and the port when the address names one.
std::string site_of(const std::string& address) {
    GUri* parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return address;
    const char* host = g_uri_get_host(parsed);
    std::string site = host != nullptr ? host : address;
    if (const gint port = g_uri_get_port(parsed); port > 0) site += ":" + std::to_string(port);
    g_uri_unref(parsed);
    return site;
}

std::string icon_uri(const std::string& png) {
    if (png.empty()) return "";
    GCharPtr encoded(g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size()));
    return "data:image/png;base64," + std::string(encoded.get());
}

class FailedLoads {
  public:
    FailedLoads(const ShellContext& context, WebKitWebView* view) : context_(context), view_(view) {
        network_handler_ = connect_signal<void(GNetworkMonitor*, gboolean)>(
            g_network_monitor_get_default(), "network-changed",
            [this](GNetworkMonitor*, gboolean available) {
                if (available) retry_soon();
            });
    }
    ~FailedLoads() {
        stop_timer();
        g_signal_handler_disconnect(g_network_monitor_get_default(), network_handler_);
    }
    FailedLoads(const FailedLoads&) = delete;
    FailedLoads& operator=(const FailedLoads&) = delete;

    // A certificate is never let through: the page says why, and Retry asks again.
    void certificate_refused(const char* uri) { failed(PageFault::CertificateInvalid, uri); }

    gboolean load_failed(const char* uri, const GError* error) {
        if (!is_web_address(uri)) return FALSE;
        const auto fault = fault_of(error, uri);
        if (!fault) {
            // A retry stopped before it could fail: the page stays, and the next retry comes.
            if (!showing_ || !retrying_ || !is_cancellation(error)) return FALSE;
            retrying_ = false;
            schedule_retry();
            return TRUE;
        }
        failed(*fault, uri);
        return TRUE;
    }

    void show(PageFault fault, const std::string& address) {
        address_ = address;
        fault_ = fault;
        retrying_ = false;
        ErrorPage page;
        page.fault = fault;
        page.product_name = context_.product_name;
        page.site = site_of(address);
        page.icon_uri = icon_uri(context_.tray_icon_png);
        page.chinese = wants_chinese([](const char* name) { return std::getenv(name); });
        // Shown under the failed address, which the history keeps, but as a document of no
        // origin: the site's grants, storage and page bridge do not reach it.
        awaiting_page_ = true;
        webkit_web_view_load_alternate_html(view_, error_page_html(page).c_str(), address.c_str(),
                                            "about:blank");
        schedule_retry();
    }

    void committed() {
        if (awaiting_page_) {
            awaiting_page_ = false;
            showing_ = true;
            return;
        }
        // Another page took its place: a retry worked, or the user went elsewhere.
        showing_ = false;
        retrying_ = false;
        attempts_ = 0;
        stop_timer();
    }

    // Whether `uri` is the Retry button's; it then goes nowhere, and the address is loaded again
    // if the page is there.
    bool retry_button(const char* uri) {
        if (uri == nullptr || !g_str_has_prefix(uri, kRetryScheme) ||
            uri[std::char_traits<char>::length(kRetryScheme)] != ':')
            return false;
        if (showing_ && !retrying_) {
            attempts_ = 0;
            // Once the button's own navigation has been turned away.
            stop_timer();
            timer_ = g_idle_add(
                [](gpointer data) -> gboolean {
                    auto* self = static_cast<FailedLoads*>(data);
                    self->timer_ = 0;
                    if (self->showing_) self->retry_now();
                    return G_SOURCE_REMOVE;
                },
                this);
        }
        return true;
    }

    // The window came back on screen, or the network did.
    void retry_soon() {
        if (!showing_ || retrying_ || !fault_ || !fault_may_pass(*fault_)) return;
        attempts_ = 0;
        retry_now();
    }

  private:
    void failed(PageFault fault, const std::string& address) {
        // Failed again for the same reason: the page is still there (a failed load leaves the
        // view as it was), so it stays as it is.
        if (showing_ && retrying_ && fault_ == fault && address == address_) {
            retrying_ = false;
            schedule_retry();
            return;
        }
        show(fault, address);
    }

    void schedule_retry() {
        stop_timer();
        if (!fault_ || !fault_may_pass(*fault_)) return;
        const guint delay = kRetryDelays[std::min<std::size_t>(attempts_, kRetryDelays.size() - 1)];
        ++attempts_;
        timer_ = g_timeout_add_seconds(
            delay,
            [](gpointer data) -> gboolean {
                auto* self = static_cast<FailedLoads*>(data);
                self->timer_ = 0;
                // A hidden window waits: it tries again when it is shown.
                if (self->showing_ && gtk_widget_get_mapped(GTK_WIDGET(self->view_)))
                    self->retry_now();
                return G_SOURCE_REMOVE;
            },
            this);
    }

    void retry_now() {
        stop_timer();
        retrying_ = true;
        webkit_web_view_load_uri(view_, address_.c_str());
    }

    void stop_timer() {
        if (timer_ != 0) g_source_remove(timer_);
        timer_ = 0;
    }

    const ShellContext& context_;
    WebKitWebView* view_;  // owns this
    std::string address_;
    std::optional<PageFault> fault_;
    bool awaiting_page_ = false;  // the error page is loading
    bool showing_ = false;        // the error page is what the view shows
    bool retrying_ = false;       // a retry's load is under way
    std::size_t attempts_ = 0;
    guint timer_ = 0;
    gulong network_handler_ = 0;
};

}  // namespace

void handle_failed_loads(const ShellContext& context, WebKitWebView* view) {
    // Freed with the view, after its handlers.
    FailedLoads* state =
        &attach_data(view, kStateKey, std::make_unique<FailedLoads>(context, view));
    connect_signal<gboolean(WebKitWebView*, WebKitLoadEvent, gchar*, GError*)>(
        view, "load-failed", [state](WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error) {
            return state->load_failed(uri, error);
        });
    connect_signal<gboolean(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags)>(
        view, "load-failed-with-tls-errors",
        [state](WebKitWebView*, gchar* uri, GTlsCertificate*, GTlsCertificateFlags) -> gboolean {
            state->certificate_refused(uri);
            return TRUE;
        });
    connect_signal<void(WebKitWebView*, WebKitLoadEvent)>(
        view, "load-changed", [state](WebKitWebView*, WebKitLoadEvent event) {
            if (event == WEBKIT_LOAD_COMMITTED) state->committed();
        });
    connect_signal<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        view, "decide-policy",
        [state](WebKitWebView*, WebKitPolicyDecision* decision,
                WebKitPolicyDecisionType type) -> gboolean {
            if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
            WebKitNavigationAction* action =
                webkit_navigation_policy_decision_get_navigation_action(
                    WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            if (!state->retry_button(
                    webkit_uri_request_get_uri(webkit_navigation_action_get_request(action))))
                return FALSE;
            webkit_policy_decision_ignore(decision);
            return TRUE;
        });
    connect_signal<void(GtkWidget*)>(view, "map", [state](GtkWidget*) { state->retry_soon(); });
}

void show_error_page(WebKitWebView* view, PageFault fault, const std::string& address) {
    if (auto* state = attached_data<FailedLoads>(view, kStateKey)) state->show(fault, address);
}

}  // namespace halvik::shell
