/*
 * Brings up the GTK 4 backend and creates its windows. Starting runs in a fixed order: the web
 * engine is begun, GTK opens the display, the desktop session is made, and the engine is finished
 * with what the display turned out to be. Any step that fails ends the start with an error result.
 */
#include "shell/gtk4/gtk4_shell.h"

#include <utility>

#include "shell/display_reason.h"
#include "shell/gtk4/key_grab.h"
#include "shell/gtk4/web_window.h"
#include "shell/gtk4/window_icon.h"
#include "shell/gtk4/x11.h"
#include "shell/webkit/workarounds.h"

namespace halvik::shell {

namespace {

// Our own grab on X11, through a connection of its own to GTK's display.
GlobalShortcuts::OpenKeyGrab x11_key_grab(GdkDisplay* display) {
    // An empty function off X11: there is no grab to open.
    if (!display_is_x11(display)) return {};
    // The name is copied, and the connection is opened only when this is called.
    return [name = std::string(
                gdk_display_get_name(display))]() -> Result<std::unique_ptr<DesktopKeyGrab>> {
        auto opened = X11KeyGrab::open(name);
        if (!opened) return fail(opened.error());
        return std::unique_ptr<DesktopKeyGrab>(std::move(opened).value());
    };
}

}  // namespace

Result<std::unique_ptr<Backend>> start_backend(BackendHost& host) {
    auto shell = Gtk4Shell::start(host);
    if (!shell) return fail(shell.error());
    return std::unique_ptr<Backend>(std::move(shell).value());
}

Result<std::unique_ptr<Gtk4Shell>> Gtk4Shell::start(BackendHost& host) {
    const ShellContext& context = host.context();
    auto engine_start = WebEngineStart::begin(context);
    if (!engine_start) return fail(engine_start.error());
    // Unlike gtk_init(), this returns when no display can be opened, so the failure reaches the
    // caller.
    if (!gtk_init_check()) return fail("failed to initialise GTK: " + no_display_reason());
    GdkDisplay* display = gdk_display_get_default();
    x11_set_program_class(display, context.product_name.c_str());

    // The web view takes its appearance from GTK's dark-theme preference.
    auto session = std::make_unique<DesktopSession>(
        host, workarounds::withhold_stale_notification_closings(), [](bool dark) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark,
                         nullptr);
        });
    auto engine = std::move(*engine_start).finish(host, !display_is_x11(display));
    if (!engine) return fail(engine.error());
    // The constructor is private, out of std::make_unique's reach.
    std::unique_ptr<Gtk4Shell> shell(
        new Gtk4Shell(host, std::move(engine).value(), std::move(session)));
    // Qualified because the member window_icons() hides the namespace's function here.
    shell->window_icons_ = shell::window_icons(context.tray_icon_png);
    shell->start_tray(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL);
    return shell;
}

// Reads the default display, so GTK must be initialised before construction.
Gtk4Shell::Gtk4Shell(BackendHost& host, WebEngine engine, std::unique_ptr<DesktopSession> session)
    : WebKitBackend(host, std::move(engine), std::move(session),
                    x11_key_grab(gdk_display_get_default())) {}

Gtk4Shell::~Gtk4Shell() = default;

Result<std::unique_ptr<NativeWindow>> Gtk4Shell::create_window(const WindowSpec& window_spec) {
    // The window reports its events through this shell, which must outlive it.
    auto window = WebWindow::create(*this, window_spec);
    if (!window) return fail(window.error());
    return std::unique_ptr<NativeWindow>(std::move(window.value()));
}

}  // namespace halvik::shell
