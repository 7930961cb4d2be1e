// Faults of the web engine that the backend works around, each in one place with what it is and
// when it can go. Nothing else in the engine's code carries a workaround.
#pragma once

#include "shell/webkit/webkit_compat.h"

namespace halvik::shell::workarounds {

// WebKitGTK 2.50.6 (Debian 12): a notification shown with the tag of one the site has just
// closed is sent to the server as replacing it (replaces_id), and WebKit knows it by the old id
// until the server answers. The server's NotificationClosed for the old one, which comes in
// between, makes WebKit forget the new one: a click on it reaches neither the page nor the
// service worker. While this answers true, the notification filter (notification_clicks.cpp)
// withholds that one closing from the process. Remove, with the owed closings of
// NotificationLedger, when NotificationReturnTest's *_replaced_after_closing cases pass with this
// answering false.
bool withhold_stale_notification_closings();

// WebKitGTK 2.50.6 (Debian 12): its sandbox gives the web process the Wayland socket at
// $XDG_RUNTIME_DIR/$WAYLAND_DISPLAY even where WAYLAND_DISPLAY is an absolute path, so the web
// process finds no display ("cannot open display"), dies as it starts, and WebKit ends the
// application ("readPIDFromPeer: Unexpected short read"). Gives the sandbox the socket the
// variable names; call for a sandboxed context on Wayland, before its first web process.
// Remove when WebKit binds an absolute WAYLAND_DISPLAY itself: the Wayland suite
// (scripts/with-wayland.sh sets an absolute one) passes without it then.
void give_sandbox_the_wayland_socket(WebKitWebContext* context);

}  // namespace halvik::shell::workarounds
