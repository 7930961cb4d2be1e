/*
 * Turns the application's tray description into a menu and an indicator that shows it. Clicks go
 * to the core's tray callback with the item's id. The image is first written to disk, and an empty
 * directory path carries "no icon" from there to the indicator.
 */
#include "shell/gtk/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/app.h"
#include "shell/gtk/callbacks.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/workarounds.h"

namespace halvik::shell {

namespace {

constexpr const char* kIconName = "tray-icon";

// appindicator takes icons by name from a theme path, so the compiled-in image is written to the
// application's cache directory once per start.
std::string write_icon(const ShellContext& context) {
    GCharPtr directory(g_build_filename(g_get_user_cache_dir(), context.bundle_identifier.c_str(),
                                        "tray", nullptr));
    // A directory that already exists counts as success and keeps its mode.
    if (g_mkdir_with_parents(directory.get(), 0700) != 0) return {};
    GCharPtr file(
        g_build_filename(directory.get(), (std::string(kIconName) + ".png").c_str(), nullptr));
    // The size is passed because PNG data contains zero bytes.
    if (!g_file_set_contents(file.get(), context.tray_icon_png.data(),
                             static_cast<gssize>(context.tray_icon_png.size()), nullptr))
        return {};
    // The directory, not the file: the indicator looks up kIconName inside it.
    return directory.get();
}

}  // namespace

void create_tray(GtkShell& shell) {
    if (!shell.core.tray) return;
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : shell.core.tray->items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
        // The id is copied, but the core is held by reference and must outlive the menu. The
        // callback is looked up at each click, so it may be set after the tray is built.
        connect_signal<void(GtkMenuItem*)>(
            entry, "activate", [&core = shell.core, id = item.id](GtkMenuItem*) {
                if (core.tray_callback)
                    core.tray_callback(*core.app, TrayEvent{TrayEvent::Kind::MenuItemClick, id});
            });
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    // GTK 3 widgets start hidden, entries included.
    gtk_widget_show_all(menu);

    // No image and a failed write both end as an empty path, which blanks the icon name below too.
    const std::string icon_directory =
        shell.core.context.tray_icon_png.empty() ? std::string() : write_icon(shell.core.context);
    workarounds::make_indicator_icon_findable(icon_directory);
    AppIndicator* indicator = app_indicator_new_with_path(
        shell.core.context.bundle_identifier.c_str(), icon_directory.empty() ? "" : kIconName,
        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_directory.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    // A new indicator is passive, so it stays hidden until made active.
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The indicator and its menu live as long as the application.
    shell.tray_indicator = GObjectPtr<GObject>::adopt(G_OBJECT(indicator));
}

}  // namespace halvik::shell
