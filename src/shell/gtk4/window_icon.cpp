#include "shell/gtk4/window_icon.h"

#include <gtk/gtk.h>

#include <string_view>

#include "glib/gobject_ptr.h"
#include "util/atomic_file.h"

namespace halvik::shell {

void set_window_icon(const std::string& icon_png, const std::string& icon_name,
                     const std::string& cache_dir) {
    if (icon_png.empty()) return;
    // A file at the top of a search path of the theme is found by its name whatever the theme.
    GCharPtr folder(g_build_filename(cache_dir.c_str(), "icons", nullptr));
    const std::string file = std::string(folder.get()) + "/" + icon_name + ".png";
    gchar* read = nullptr;
    gsize read_size = 0;
    const bool have = g_file_get_contents(file.c_str(), &read, &read_size, nullptr) != FALSE;
    const GCharPtr known(read);
    if (!have || std::string_view(known.get(), read_size) != icon_png) {
        g_mkdir_with_parents(folder.get(), 0700);
        if (auto written = write_file_atomically(file, icon_png); !written) {
            g_log("Halvik", G_LOG_LEVEL_DEBUG, "no window icon: %s", written.error().c_str());
            return;
        }
    }
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(gdk_display_get_default());
    gtk_icon_theme_add_search_path(theme, folder.get());
    gtk_window_set_default_icon_name(icon_name.c_str());
}

}  // namespace halvik::shell
