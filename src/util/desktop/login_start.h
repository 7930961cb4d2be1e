// A start at login: the session starts the application before anyone asked for its window. It
// keeps the window hidden when the user has a way to bring it back, and shows it otherwise, so a
// window never ends up where nobody can reach it.
#pragma once

#include <string_view>

namespace halvik {

// Set to "1" by the autostart entry's command (`env HALVIK_STARTED_AT_LOGIN=1 PROGRAM`), so the
// program keeps no command line of its own. The program unsets it at once: nothing it starts
// (a browser for a link) is started at login.
inline constexpr const char* kStartedAtLoginVariable = "HALVIK_STARTED_AT_LOGIN";

// Whether the variable's value (null when unset) says the session started the program.
bool is_login_start(const char* value);

// What the desktop offers, as far as it has answered, to bring a hidden window back.
struct WaysBack {
    bool tray_item = false;       // a panel's StatusNotifierWatcher has the tray item
    bool old_style_tray = false;  // an XEmbed system tray is there for the tray icon (X11)
    bool shortcut = false;        // the activation shortcut is bound
    // A way may still come: the tray is wanted but no panel has it yet (at login panels start
    // beside the applications), or the desktop has not answered for the shortcut.
    bool may_come = false;
};

enum class LoginWindow {
    Hide,  // leave the window off the screen: a way back exists
    Show,  // nothing can bring it back: show it
    Wait,  // ask again shortly
};

// The window of a program the session started. `time_left`: whether the wait for a way that may
// still come has not run out.
LoginWindow window_at_login(const WaysBack& ways, bool time_left);

}  // namespace halvik
