// What every Linux backend keeps of the desktop's session: a click on one of the process's
// notifications and a second start of the application bring it back, the desktop's colour scheme
// is followed, the dock's entry carries the unread count, and a logout, `kill` or Ctrl+C ends the
// loop as Quit does, so services save.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "glib/gobject_ptr.h"
#include "shell/backend_host.h"
#include "shell/dbus/color_scheme.h"
#include "shell/dbus/launcher_entry.h"
#include "shell/dbus/notification_clicks.h"

namespace halvik::shell {

class DesktopSession {
  public:
    // `withhold_stale_closings` as NotificationClicks::watch; `apply_scheme` as
    // follow_color_scheme. Each part is left out where the session bus is missing.
    DesktopSession(BackendHost& host, bool withhold_stale_closings, ApplyColorScheme apply_scheme);
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // The session bus; null without one.
    GDBusConnection* bus() const { return bus_.get(); }
    // The unread count of the page's title on the dock's entry; null without a session bus.
    LauncherEntry* launcher_entry() const { return launcher_entry_.get(); }
    // The process ends without tearing down: the dock's count goes now.
    void end();

  private:
    std::unique_ptr<NotificationClicks> notification_clicks_;
    GObjectPtr<GApplication> single_instance_;
    GObjectPtr<GDBusConnection> bus_;
    std::unique_ptr<LauncherEntry> launcher_entry_;
};

}  // namespace halvik::shell
