// Why the toolkit found no display, for the message that ends the start.
#pragma once

#include <string>

namespace halvik::shell {

// The display variables that were tried (WAYLAND_DISPLAY and DISPLAY, as given), or that none
// was set. `wayland_display` and `display` may be null.
std::string no_display_reason(const char* wayland_display, const char* display);

// The same for this process's environment.
std::string no_display_reason();

}  // namespace halvik::shell
