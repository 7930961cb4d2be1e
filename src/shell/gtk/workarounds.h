// Faults of the libraries under the backend that the backend works around, each in one place
// with what it is and when it can go. Nothing else in the backend carries a workaround.
#pragma once

#include <string>

namespace halvik::shell::workarounds {

// ayatana-appindicator 0.5.92 (Debian 12): without a StatusNotifierItem host the indicator
// falls back to a GtkStatusIcon and looks for the icon's directory in the default icon theme's
// search path with a loop that runs past the end of that list when the directory is not in it
// (a crash on start-up on desktops without a tray host). Putting the directory there first lets
// the loop find it. Remove when the packaged version's fallback stops at the end of the list:
// TrayTest's case without a host starts without it then.
void make_indicator_icon_findable(const std::string& icon_directory);

// keybinder-3.0 0.3.2 (Debian 12): in its default "cooked" mode it grabs "<Control><Shift>a"
// but never reports it. Call after keybinder_init(). Remove when the packaged version reports
// shifted combinations in the default mode: SummonTest's Control+Shift shortcut passes without it
// then.
void report_shifted_shortcuts();

}  // namespace halvik::shell::workarounds
