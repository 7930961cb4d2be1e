#include "shell/builder.h"

#include <glib-unix.h>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/color_scheme.h"
#include "shell/downloads.h"
#include "shell/page_layer.h"
#include "shell/single_instance.h"
#include "shell/tray.h"
#include "shell/web_context.h"
#include "util/fatal.h"

namespace halvik::shell {

namespace {

// Why GTK found no display, with the names it tried.
std::string no_display() {
    std::string tried;
    for (const char* variable : {"WAYLAND_DISPLAY", "DISPLAY"}) {
        const char* value = g_getenv(variable);
        if (value == nullptr || *value == '\0') continue;
        tried += (tried.empty() ? "" : " or ") + std::string(variable) + "=" + value;
    }
    if (tried.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are empty)";
    return "cannot open display " + tried;
}

// The window icon (task bar, window switcher) is the application's own image, offered at the
// sizes window managers pick from.
void set_default_icon(const ShellContext& context) {
    if (context.tray_icon_png.empty()) return;
    auto loader = GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    const auto* bytes = reinterpret_cast<const guchar*>(context.tray_icon_png.data());
    if (!gdk_pixbuf_loader_write(loader.get(), bytes, context.tray_icon_png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(loader.get(), nullptr))
        return;
    GdkPixbuf* source = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (source == nullptr) return;
    std::vector<GObjectPtr<GdkPixbuf>> sizes;
    GList* icons = nullptr;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        sizes.push_back(GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR)));
        icons = g_list_append(icons, sizes.back().get());
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
}

}  // namespace

Builder::Builder() = default;
Builder::~Builder() = default;

Builder& Builder::system_tray(TrayDescription tray) {
    tray_ = std::move(tray);
    return *this;
}
Builder& Builder::on_system_tray_event(TrayEventCallback callback) {
    tray_callback_ = std::move(callback);
    return *this;
}
Builder& Builder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}
Builder& Builder::setup(SetupCallback callback) {
    setup_ = std::move(callback);
    return *this;
}
Builder& Builder::on_window_event(WindowEventCallback callback) {
    window_event_callback_ = std::move(callback);
    return *this;
}

Builder& Builder::on_download(DownloadHandler handler) {
    download_handler_ = std::move(handler);
    return *this;
}

Builder& Builder::on_reopen(std::function<void(App&)> callback) {
    reopen_ = std::move(callback);
    return *this;
}

Failure Builder::run(ShellContext context) {
    // The identity desktops match windows with: the bundle identifier names the desktop file
    // (and the Wayland app id), the product name the X window class and the task bar entry.
    g_set_prgname(context.bundle_identifier.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: " + no_display());
    gdk_set_program_class(context.product_name.c_str());  // after GTK has set its own

    auto state = std::make_unique<AppState>();
    state->context = std::move(context);
    state->loop_thread = std::this_thread::get_id();
    state->loop.reset(g_main_loop_new(nullptr, FALSE));
    state->services = std::move(services_);
    state->invoke_handler = std::move(invoke_handler_);
    state->window_event_callback = std::move(window_event_callback_);
    state->tray = std::move(tray_);
    state->tray_callback = std::move(tray_callback_);
    state->download_handler = std::move(download_handler_);
    const char* system_name = g_get_application_name();
    state->window_keys = linux_window_keys(
        default_menu(state->context.product_name, system_name != nullptr ? system_name : ""));
    AppState& shared = *state;
    App app(std::move(state));
    claim_single_instance(shared, [&app, reopen = std::move(reopen_)] {
        if (reopen) reopen(app);
    });
    set_default_icon(shared.context);
    follow_color_scheme(shared);
    shared.web_context = make_web_context(shared);
    handle_web_view_downloads(shared);
    for (const auto& grant : shared.context.remote_bridge_grants)
        shared.notification_origins.push_back("https://" + grant.domain);
    handle_notification_permissions(shared);
    create_tray(shared);

    // A logout, `kill` or Ctrl+C in a terminal ends the loop like Quit, so services save.
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
        g_unix_signal_add(
            signal_number,
            [](gpointer data) -> gboolean {
                static_cast<App*>(data)->exit(0);
                return G_SOURCE_CONTINUE;
            },
            &app);
    }

    for (const auto& service : shared.services) service->setup(app);
    if (setup_) setup_(app);

    if (!shared.exiting) g_main_loop_run(shared.loop.get());
    // Page-command tasks may still be running on workers: the process ends here rather than
    // tearing the application down underneath them.
    exit_now(shared.exit_code);
}

}  // namespace halvik::shell
