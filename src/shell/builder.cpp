/*
 * Collects an application's configuration through chained setters, then starts the shell with it.
 * The setters only store what they are given; run moves it all into a new AppCore, starts the
 * backend, sets up the services and the application, and enters the loop. Since run empties the
 * builder, it is meant to be called once, after the setters.
 */
#include "shell/builder.h"

#include <utility>

#include "shell/app.h"
#include "shell/app_core.h"
#include "shell/backend.h"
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
// Adds to the list, where the other setters replace the earlier value; run sets services up in
// this order.
Builder& Builder::service(std::unique_ptr<Service> service) {
    services_.push_back(std::move(service));
    return *this;
}
Builder& Builder::commands(CommandTable commands) {
    commands_ = std::move(commands);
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

Builder& Builder::spool_uploads_in(std::function<std::optional<std::string>()> directory) {
    upload_spool_directory_ = std::move(directory);
    return *this;
}

// Returns only when the backend cannot start, with its error; otherwise the process ends in here.
Failure Builder::run(ShellContext context) {
    auto core = std::make_unique<AppCore>();
    core->context = std::move(context);
    // The calling thread is recorded as the loop's, so run must be called on the thread that is to
    // run the loop.
    core->loop_thread = std::this_thread::get_id();
    core->services = std::move(services_);
    core->commands = std::move(commands_);
    core->window_event_callback = std::move(window_event_callback_);
    core->tray = std::move(tray_);
    core->tray_callback = std::move(tray_callback_);
    core->download_handler = std::move(download_handler_);
    core->reopen_callback = std::move(reopen_);
    core->host = std::make_unique<ShellHost>(*core, std::move(upload_spool_directory_));
    // The name the system lists the running application under is the product name.
    core->window_keys =
        linux_window_keys(default_menu(core->context.product_name, core->context.product_name));
    // Taken before the pointer moves into App: the AppCore itself stays where it is, so this
    // reference and the host's remain valid.
    AppCore& shared = *core;
    App app(std::move(core));
    auto backend = start_backend(*shared.host);
    if (!backend) return fail(backend.error());
    shared.backend = std::move(backend.value());

    // The backend is already in place here, and services come before the application's callback,
    // which can therefore rely on them being set up.
    for (const auto& service : shared.services) service->setup(app);
    if (setup_) setup_(app);

    // Setup may already have asked to exit; the loop is then skipped and the process ends with the
    // exit code set so far.
    if (!shared.exiting) shared.backend->run();
    // Page-command tasks may still be running on workers: the process ends here rather than
    // tearing the application down underneath them.
    exit_now(shared.exit_code);
}

}  // namespace halvik::shell
