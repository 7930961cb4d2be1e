// The tray icon (a StatusNotifierItem through ayatana-appindicator, which falls back to an
// XEmbed icon where no watcher runs) and its menu.
#pragma once

namespace halvik::shell {

class GtkShell;

// Shows the tray described in `state`, if any. Menu clicks reach the tray callback on the loop.
void create_tray(GtkShell& shell);

}  // namespace halvik::shell
