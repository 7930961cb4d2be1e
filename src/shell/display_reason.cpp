/*
 * Turns the two display variables into one sentence: the values that were set, or the fact that
 * neither was.
 */
#include "shell/display_reason.h"

#include <cstdlib>
#include <utility>

namespace halvik::shell {

std::string no_display_reason(const char* wayland_display, const char* display) {
    std::string tried;
    for (const auto& [variable, value] :
         {std::pair{"WAYLAND_DISPLAY", wayland_display}, std::pair{"DISPLAY", display}}) {
        if (value == nullptr || *value == '\0') continue;
        // With "wayland-0" and ":0" this builds "WAYLAND_DISPLAY=wayland-0 or DISPLAY=:0"; an
        // empty variable leaves no stray "or".
        tried += (tried.empty() ? "" : " or ") + std::string(variable) + "=" + value;
    }
    if (tried.empty()) return "no display (DISPLAY and WAYLAND_DISPLAY are empty)";
    return "cannot open display " + tried;
}

std::string no_display_reason() {
    return no_display_reason(std::getenv("WAYLAND_DISPLAY"), std::getenv("DISPLAY"));
}

}  // namespace halvik::shell
