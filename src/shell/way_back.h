// Whether a window taken off the screen can be brought back by the user other than by starting
// the application again: a tray icon the desktop shows, or a working activation shortcut.
#pragma once

namespace halvik::shell {

class App;

bool has_way_back(App& app);

}  // namespace halvik::shell
