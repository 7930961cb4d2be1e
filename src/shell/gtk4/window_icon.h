// The window icon (task bar, window switcher). GTK 4 takes window icons only by name from the icon
// theme, so the application's own image is put where the theme finds it.
#pragma once

#include <string>

namespace halvik::shell {

// Makes `icon_png` the default icon of every window, named `icon_name`, kept under `cache_dir`.
void set_window_icon(const std::string& icon_png, const std::string& icon_name,
                     const std::string& cache_dir);

}  // namespace halvik::shell
