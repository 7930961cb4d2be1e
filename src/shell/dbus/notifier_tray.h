// The tray icon and its menu as panels draw them today: a StatusNotifierItem with its menu, both
// served over D-Bus, wherever the desktop runs a StatusNotifierWatcher (KDE, GNOME's
// AppIndicator extension, waybar, most panels). Every toolkit's tray starts here; a toolkit with
// an old-style icon of its own shows it while no panel has the item.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "shell/types.h"

namespace halvik::shell {

class BackendHost;
class DbusMenu;
class StatusNotifierItem;
class StatusNotifierWatcher;

class NotifierTray {
  public:
    // The tray `tray` on the session bus `bus`, its menu's text running right to left where
    // `right_to_left`; clicks reach the shell on the loop. `item_taken` hears whether a panel
    // has the item each time that changes. Null, with the reason on standard error, where the
    // bus refuses the objects.
    static std::unique_ptr<NotifierTray> export_on(BackendHost& host, GDBusConnection* bus,
                                                   const TrayDescription& tray, bool right_to_left,
                                                   std::function<void(bool)> item_taken);
    ~NotifierTray();
    NotifierTray(const NotifierTray&) = delete;
    NotifierTray& operator=(const NotifierTray&) = delete;

    // Whether a panel has the item, so it can bring a hidden window back.
    bool registered() const;

  private:
    NotifierTray() = default;

    std::unique_ptr<DbusMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<StatusNotifierWatcher> watcher_;  // last: it calls into the rest
};

// Hands `event` to the shell on the loop: after the panel or toolkit has its answer, and never
// inside one of their handlers, as Quit ends the process at once.
void deliver_tray_event(BackendHost& host, TrayEvent event);

}  // namespace halvik::shell
