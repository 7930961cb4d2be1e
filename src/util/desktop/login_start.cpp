/*
 * Decides by precedence: an existing way back hides the window, a possible one waits while time is
 * left, otherwise it shows.
 */
#include "util/desktop/login_start.h"

namespace halvik {

bool is_login_start(const char* value) {
    return value != nullptr && std::string_view(value) == "1";
}

LoginWindow window_at_login(const WaysBack& ways, bool time_left) {
    if (ways.tray_item || ways.old_style_tray || ways.shortcut) return LoginWindow::Hide;
    if (ways.may_come && time_left) return LoginWindow::Wait;
    return LoginWindow::Show;
}

}  // namespace halvik
