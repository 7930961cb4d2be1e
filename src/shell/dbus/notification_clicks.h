// A click on any notification this process showed brings the application back: page
// notifications, and those of the site's service worker, which WebKit shows without a page (no
// web view's `show-notification` fires for them, and WebKitGTK does nothing with a worker's
// `client.focus()` or `clients.openWindow()`). The process's session-bus connection, which
// WebKit's notifications share, is watched with a message filter: the ids the server returned to
// our own Notify calls are ours, and the server's ActionInvoked "default" for one of them is a
// click. The site's own click handling (the page's `onclick`, the worker's `notificationclick`)
// still runs: WebKit reads the same signal.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

class NotificationClicks {
  public:
    // Watches the session bus; `bring_back` runs on the loop for each click while the watch
    // lives. `withhold_stale_closings`: keep from the process the server's closing of a
    // notification it has just replaced under the same tag (for a web engine that would forget
    // the new one). Null without a session bus.
    static std::unique_ptr<NotificationClicks> watch(std::function<void()> bring_back,
                                                     bool withhold_stale_closings);
    ~NotificationClicks();
    NotificationClicks(const NotificationClicks&) = delete;
    NotificationClicks& operator=(const NotificationClicks&) = delete;

  private:
    NotificationClicks(GObjectPtr<GDBusConnection> bus,
                       std::shared_ptr<std::function<void()>> bring_back,
                       bool withhold_stale_closings);

    GObjectPtr<GDBusConnection> bus_;
    // Clicks already queued to the loop find it gone once the watch has ended.
    std::shared_ptr<std::function<void()>> bring_back_;
    guint filter_ = 0;
    guint subscription_ = 0;
};

}  // namespace halvik::shell
