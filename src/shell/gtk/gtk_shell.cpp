#include "shell/gtk/gtk_shell.h"

#include <utility>
#include <vector>

#include "shell/dbus/notifier_tray.h"
#include "shell/dbus/tray_image.h"
#include "shell/display_reason.h"
#include "shell/gtk/keybinder_grab.h"
#include "shell/gtk/status_icon.h"
#include "shell/gtk/web_window.h"
#include "shell/gtk/x11.h"
#include "shell/webkit/workarounds.h"

namespace halvik::shell {

namespace {

// The window icon (task bar, window switcher) is the application's own image, offered at the
// sizes window managers pick from.
void set_default_icon(const ShellContext& context) {
    // Without a decodable image, GTK's default icon list is left untouched.
    const auto decoded = decode_app_image(context.tray_icon_png);
    GdkPixbuf* source = decoded.get();
    if (source == nullptr) return;
    std::vector<GObjectPtr<GdkPixbuf>> sizes;
    GList* icons = nullptr;
    for (const int size : {16, 32, 48, 64, 128, 256}) {
        sizes.push_back(GObjectPtr<GdkPixbuf>::adopt(
            gdk_pixbuf_scale_simple(source, size, size, GDK_INTERP_BILINEAR)));
        // The list only borrows the pixbufs, which `sizes` keeps alive until GTK has taken its own
        // references; g_list_free then frees the links alone.
        icons = g_list_append(icons, sizes.back().get());
    }
    gtk_window_set_default_icon_list(icons);
    g_list_free(icons);
}

}  // namespace

Result<std::unique_ptr<Backend>> start_backend(BackendHost& host) {
    auto shell = GtkShell::start(host);
    if (!shell) return fail(shell.error());
    return std::unique_ptr<Backend>(std::move(shell).value());
}

// The constructor is private, so this is the way to get a shell, and one is handed out only when
// fully started.
Result<std::unique_ptr<GtkShell>> GtkShell::start(BackendHost& host) {
    const ShellContext& context = host.context();
    auto engine_start = WebEngineStart::begin(context);
    if (!engine_start) return fail(engine_start.error());
    if (!gtk_init_check(nullptr, nullptr))
        return fail("failed to initialise GTK: " + no_display_reason());
    gdk_set_program_class(context.product_name.c_str());  // after GTK has set its own

    // The web view takes its appearance from GTK's dark-theme preference.
    auto session = std::make_unique<DesktopSession>(
        host, workarounds::withhold_stale_notification_closings(), [](bool dark) {
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark,
                         nullptr);
        });
    set_default_icon(context);
    // The display test needs GTK initialised, since there is no default display before that. The
    // flag passed is true off X11.
    auto engine = std::move(*engine_start).finish(host, !display_is_x11(gdk_display_get_default()));
    if (!engine) return fail(engine.error());
    std::unique_ptr<GtkShell> shell(
        new GtkShell(host, std::move(engine).value(), std::move(session)));
    // Done on the finished object: a virtual call made during the base class's constructor would
    // not reach overrides such as tray_item_taken.
    shell->start_tray(gtk_widget_get_default_direction() == GTK_TEXT_DIR_RTL);
    return shell;
}

// On X11 the base class gets a function that opens a keybinder grab; elsewhere it gets an empty
// one, which tells it that no grab can be made.
GtkShell::GtkShell(BackendHost& host, WebEngine engine, std::unique_ptr<DesktopSession> session)
    : WebKitBackend(
          host, std::move(engine), std::move(session),
          display_is_x11(gdk_display_get_default())
              ? GlobalShortcuts::OpenKeyGrab([]() -> Result<std::unique_ptr<DesktopKeyGrab>> {
                    return std::unique_ptr<DesktopKeyGrab>(std::make_unique<KeybinderGrab>());
                })
              : GlobalShortcuts::OpenKeyGrab()) {}

GtkShell::~GtkShell() = default;

Result<std::unique_ptr<NativeWindow>> GtkShell::create_window(const WindowSpec& window_spec) {
    auto window = WebWindow::create(*this, window_spec);
    if (!window) return fail(window.error());
    return std::unique_ptr<NativeWindow>(std::move(window.value()));
}

// Where no panel has the tray's item, on X11, an old-style XEmbed icon stands in until one does.
void GtkShell::tray_item_taken(bool taken) {
    if (taken) {
        old_style_icon_.reset();
        return;
    }
    // A repeated report that the item is not taken keeps the icon already there instead of
    // building a second one.
    if (old_style_icon_) return;
    const auto& tray = host().tray();
    // Without a tray description there is nothing to show.
    if (!tray) return;
    old_style_icon_ =
        StatusIcon::create(context().tray_icon_png, context().product_name, tray->items,
                           {[&host = host()] {
                                // Both callbacks hold the host by reference, so the host must
                                // outlive the icon.
                                deliver_tray_event(host, {TrayEvent::Kind::LeftClick, {}});
                            },
                            [&host = host()](const TrayMenuItem& item) {
                                deliver_tray_event(host, {TrayEvent::Kind::MenuItemClick, item.id});
                            }});
}

// Having the icon object is not enough: it also needs an X11 system tray to dock in, which is
// looked up anew on each call.
bool GtkShell::old_style_tray_docks() const {
    return old_style_icon_ && x11_system_tray_present(gdk_display_get_default());
}

}  // namespace halvik::shell
