// The tray icon and its menu: a StatusNotifierItem with its menu, both served over D-Bus and
// drawn by the panel, wherever the desktop runs a StatusNotifierWatcher (KDE, GNOME's
// AppIndicator extension, waybar, most panels today). GTK 4 has no XEmbed status icon, so a
// panel with only an old-style notification area shows none.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/types.h"

namespace halvik::shell {

class BackendHost;
class DbusMenu;
class StatusNotifierItem;
class StatusNotifierWatcher;

class Tray {
  public:
    // The tray the application describes, on the session bus `bus` (null: none). Clicks reach
    // the shell on the loop.
    Tray(BackendHost& host, GDBusConnection* bus, const TrayDescription& tray);
    ~Tray();
    Tray(const Tray&) = delete;
    Tray& operator=(const Tray&) = delete;

    // Whether a panel has the item, so it can bring a hidden window back.
    bool registered() const;

  private:
    void deliver(TrayEvent event) const;

    BackendHost& host_;
    std::unique_ptr<DbusMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<StatusNotifierWatcher> watcher_;  // last: it calls into the rest
};

}  // namespace halvik::shell
