// The old-style tray icon (XEmbed, X11 only), for desktops whose panel has a notification area
// but no StatusNotifierWatcher. Its menu is a GtkMenu, built the first time it is opened.
#pragma once

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "glib/gobject_ptr.h"
#include "shell/types.h"

namespace halvik::shell {

class StatusIcon {
  public:
    struct Actions {
        std::function<void()> activated;                   // a left click
        std::function<void(const TrayMenuItem&)> clicked;  // a menu item
    };

    // Null off X11, where no such tray exists.
    static std::unique_ptr<StatusIcon> create(const std::string& icon_png, const std::string& title,
                                              std::vector<TrayMenuItem> items, Actions actions);
    ~StatusIcon();
    StatusIcon(const StatusIcon&) = delete;
    StatusIcon& operator=(const StatusIcon&) = delete;

  private:
    StatusIcon(std::vector<TrayMenuItem> items, Actions actions);
    void pop_up_menu();

    std::vector<TrayMenuItem> items_;
    Actions actions_;
    GObjectPtr<GObject> icon_;  // the GtkStatusIcon
    std::array<gulong, 2> handlers_{};
    GObjectPtr<GtkWidget> menu_;  // null until first opened
};

}  // namespace halvik::shell
