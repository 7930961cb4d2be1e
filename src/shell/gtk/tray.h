// The tray icon and its menu. Where the desktop runs a StatusNotifierWatcher (KDE, GNOME's
// AppIndicator extension, waybar, most panels today) it is a StatusNotifierItem with its menu,
// both served over D-Bus and drawn by the panel; where none runs, on X11, an old-style XEmbed
// icon stands in until one appears.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "shell/types.h"

namespace halvik::shell {

class BackendHost;
class DbusMenu;
class StatusIcon;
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

    // Whether a panel has the item, so it can bring a hidden window back. The old-style icon
    // does not count: nothing tells whether any tray embedded it.
    bool registered() const;
    // Whether the old-style icon is up where an XEmbed system tray is there to dock it (X11,
    // without a panel's watcher). Nothing says whether it docked, so this counts only for a
    // start at login, where the window would otherwise be shown at once.
    bool old_style_tray() const;

  private:
    void watcher_changed(bool registered);
    void show_fallback();
    void deliver(TrayEvent event) const;

    BackendHost& host_;
    const TrayDescription& tray_;
    std::unique_ptr<DbusMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    std::unique_ptr<StatusIcon> fallback_;
    std::unique_ptr<StatusNotifierWatcher> watcher_;  // last: it calls into the rest
};

}  // namespace halvik::shell
