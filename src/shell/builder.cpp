#include "shell/builder.h"

#include <utility>

#include "shell/app.h"
#include "shell/app_state.h"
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
    AppState& shared = *state;
    App app(std::move(state));
    shared.web_context = make_web_context(shared);

    for (const auto& service : shared.services) service->setup(app);
    if (setup_) setup_(app);

    if (!shared.exiting) g_main_loop_run(shared.loop.get());
    // Page-command tasks may still be running on workers: the process ends here rather than
    // tearing the application down underneath them.
    exit_now(shared.exit_code);
}

}  // namespace halvik::shell
