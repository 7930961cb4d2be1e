/*
 * Turns the application's sources into a configured shell and hands control to its event loop. The
 * documents are parsed first; their settings fill the shell context and then go to the data
 * directory, while the configuration travels into the set-up callback, which opens the window once
 * the shell calls it. Values are moved along this path, so several steps depend on their order.
 */
#include "main/run_app.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/config/get_data_dir.h"
#include "app/config/get_vorn_config.h"
#include "app/invoke/app_commands.h"
#include "app/invoke/web_view_downloads.h"
#include "app/menu/tray_menu.h"
#include "main/activation_shortcut.h"
#include "main/callbacks.h"
#include "services/oauth/oauth_service.h"
#include "services/window_state/window_state_service.h"
#include "shell/builder.h"
#include "util/desktop/login_start.h"
#include "util/fatal.h"
#include "util/files/downloads_dir.h"
#include "util/large_allocations.h"

namespace halvik {

namespace {

// Moves the identifier, icon and assets out of `sources`, which must not be read for them
// afterwards; the settings are only copied from.
shell::ShellContext make_shell_context(const ShellSettings& settings, AppSources& sources) {
    shell::ShellContext context;
    context.product_name = settings.package.product_name;
    context.version = settings.package.version;
    context.bundle_identifier = std::move(sources.bundle_identifier);
    context.content_security_policy = settings.shell.security.csp;
    context.remote_bridge_grants = settings.shell.security.remote_bridge_grants;
    context.tray_icon_png = std::move(sources.tray_icon_png);
    context.assets = std::move(sources.assets);
    return context;
}

}  // namespace

void run_app(AppSources sources) {
    return_large_allocations();
    // Read and dropped before any thread starts: what the program starts later was not started
    // at login.
    const bool at_login = is_login_start(std::getenv(kStartedAtLoginVariable));
    ::unsetenv(kStartedAtLoginVariable);
    auto [config, settings] =
        get_vorn_config({sources.app_document, sources.shell_settings_document});
    // The shell runs on the same settings; the record itself goes to the data directory.
    shell::ShellContext context = make_shell_context(settings, sources);
    // Gives the settings away, so the context has to be built before this.
    get_data_dir(std::move(settings));

    shell::Builder builder;
    shell::TrayDescription tray = build_tray();
    if (config.system_tray.for_this_system()) {
        builder.system_tray(std::move(tray)).on_system_tray_event(system_tray_handle);
    }
    // Checked here as well as when the window is built, because front() on an empty list is
    // undefined.
    if (config.windows.empty()) fatal("At least one window configuration is required");
    // Copied out now, since the configuration is moved into the set-up callback below.
    std::string activation_shortcut = config.windows.front().activation_shortcut;

    builder.service(std::make_unique<WindowStateService>(kAllStateAspects, !at_login));
    builder.service(std::make_unique<OAuthService>());
    builder.commands(app_commands());
    builder.on_download(web_view_download_handler());
    // Pages send the bytes they save beside their calls: spooled where they will be kept.
    builder.spool_uploads_in([] { return downloads_dir(); });
    builder.on_reopen(present_main_window);
    // The callback owns its data and is mutable so that it can move it on to the window set-up; it
    // is therefore good for one call.
    builder.setup([data = SetupData{std::move(config), std::move(activation_shortcut), at_login}](
                      shell::App& app) mutable { setup_main_window(app, std::move(data)); });
    builder.on_window_event(handle_window_event);

    // A return from run always carries a failure, so whatever follows it is fatal.
    const Failure failure = builder.run(std::move(context));
    fatal("Error while running the application", failure.description);
}

}  // namespace halvik
