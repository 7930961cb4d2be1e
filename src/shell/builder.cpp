#include "shell/builder.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/downloads.h"
#include "shell/page_layer.h"
#include "shell/tray.h"
#include "shell/web_context.h"
#include "util/fatal.h"

namespace halvik::shell {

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

Failure Builder::run(ShellContext context) {
    // The class name the window manager and task bar group the window under.
    g_set_prgname(context.product_name.c_str());
    g_set_application_name(context.product_name.c_str());
    if (!gtk_init_check(nullptr, nullptr)) return fail("failed to initialise GTK: no display");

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
