#include "shell/tray.h"

#include <libayatana-appindicator/app-indicator.h>

#include <string>

#include "shell/app.h"
#include "shell/app_state.h"
#include "shell/gobject_ptr.h"

namespace halvik::shell {

namespace {

constexpr const char* kIconName = "tray-icon";

struct ItemBinding {
    AppState* state;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    const auto& binding = *static_cast<const ItemBinding*>(data);
    if (binding.state->tray_callback)
        binding.state->tray_callback(*binding.state->app,
                                     TrayEvent{TrayEvent::Kind::MenuItemClick, binding.id});
}

// appindicator takes icons by name from a theme path, so the compiled-in image is written to the
// application's cache directory once per start.
std::string write_icon(const ShellContext& context) {
    GCharPtr directory(g_build_filename(g_get_user_cache_dir(), context.bundle_identifier.c_str(),
                                        "tray", nullptr));
    if (g_mkdir_with_parents(directory.get(), 0700) != 0) return {};
    GCharPtr file(
        g_build_filename(directory.get(), (std::string(kIconName) + ".png").c_str(), nullptr));
    if (!g_file_set_contents(file.get(), context.tray_icon_png.data(),
                             static_cast<gssize>(context.tray_icon_png.size()), nullptr))
        return {};
    return directory.get();
}

}  // namespace

void create_tray(AppState& state) {
    if (!state.tray) return;
    GtkWidget* menu = gtk_menu_new();
    for (const auto& item : state.tray->items) {
        GtkWidget* entry = gtk_menu_item_new_with_label(item.title.c_str());
        g_signal_connect_data(
            entry, "activate", G_CALLBACK(on_item_activate), new ItemBinding{&state, item.id},
            [](gpointer data, GClosure*) { delete static_cast<ItemBinding*>(data); },
            static_cast<GConnectFlags>(0));
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
    }
    gtk_widget_show_all(menu);

    const std::string icon_directory =
        state.context.tray_icon_png.empty() ? std::string() : write_icon(state.context);
    // Without a StatusNotifierItem host, appindicator falls back to a GtkStatusIcon and looks
    // for its path in the default icon theme's search path with a loop that runs past the end of
    // the list when the path is missing (ayatana-appindicator 0.5.92). Put there first, it is
    // found.
    if (!icon_directory.empty())
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_directory.c_str());
    AppIndicator* indicator = app_indicator_new_with_path(
        state.context.bundle_identifier.c_str(), icon_directory.empty() ? "" : kIconName,
        APP_INDICATOR_CATEGORY_APPLICATION_STATUS, icon_directory.c_str());
    app_indicator_set_menu(indicator, GTK_MENU(menu));
    app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
    // The indicator and its menu live as long as the application.
    state.tray_indicator = GObjectPtr<GObject>::adopt(G_OBJECT(indicator));
}

}  // namespace halvik::shell
