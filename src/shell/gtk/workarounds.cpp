#include "shell/gtk/workarounds.h"

#include <gtk/gtk.h>
#include <keybinder.h>

namespace halvik::shell::workarounds {

void make_indicator_icon_findable(const std::string& icon_directory) {
    if (!icon_directory.empty())
        gtk_icon_theme_append_search_path(gtk_icon_theme_get_default(), icon_directory.c_str());
}

void report_shifted_shortcuts() {
    keybinder_set_use_cooked_accelerators(FALSE);
}

}  // namespace halvik::shell::workarounds
