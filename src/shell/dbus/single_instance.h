// One running copy per desktop session: starting the application again brings the running
// copy's window back instead of opening a second one. This is also the way back where there is
// neither a tray nor a global shortcut (Wayland desktops without StatusNotifierItem).
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

// Registers the application's name (made from `bundle_identifier`) on the session bus. When
// another copy already owns it, asks that copy to present itself and ends this process with
// status 0. Without a session bus the application simply runs. `present` runs on the loop each
// time another copy is started, while the returned application is kept.
GObjectPtr<GApplication> claim_single_instance(const std::string& bundle_identifier,
                                               std::function<void()> present);

}  // namespace halvik::shell
