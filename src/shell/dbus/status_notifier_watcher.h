// Keeps the tray item registered with the desktop's org.kde.StatusNotifierWatcher: at once when
// one runs, and again whenever one appears later (a panel started after the application, or
// restarted). Reports whether a watcher currently has the item.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

class StatusNotifierWatcher {
  public:
    // `changed` runs on the loop with the new state: true once a watcher accepted the item,
    // false when there is none (at start too), it went away, or it refused the item.
    using Changed = std::function<void(bool registered)>;

    // `service` is what RegisterStatusNotifierItem is given: the item's bus name.
    StatusNotifierWatcher(GDBusConnection* bus, std::string service, Changed changed);
    ~StatusNotifierWatcher();
    StatusNotifierWatcher(const StatusNotifierWatcher&) = delete;
    StatusNotifierWatcher& operator=(const StatusNotifierWatcher&) = delete;

    bool registered() const { return registered_; }

  private:
    static void on_appeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer data);
    static void on_vanished(GDBusConnection*, const gchar*, gpointer data);
    static void on_registered(GObject* source, GAsyncResult* result, gpointer data);
    void set_registered(bool registered);

    GObjectPtr<GDBusConnection> bus_;
    std::string service_;
    Changed changed_;
    GObjectPtr<GCancellable> pending_;  // the registration call under way, if any
    guint watch_ = 0;
    bool registered_ = false;
};

}  // namespace halvik::shell
