#include "shell/dbus/desktop_session.h"

#include <glib-unix.h>

#include <csignal>
#include <utility>

#include "shell/dbus/single_instance.h"
#include "util/desktop/bus_name.h"

namespace halvik::shell {

namespace {

gboolean exit_on_signal(gpointer data) {
    static_cast<BackendHost*>(data)->exit(0);
    return G_SOURCE_CONTINUE;
}

}  // namespace

DesktopSession::DesktopSession(BackendHost& host, bool withhold_stale_closings,
                               ApplyColorScheme apply_scheme) {
    const ShellContext& context = host.context();
    // A click on a notification brings the application back as starting it again does.
    const auto reopen = [&host] { host.reopen(); };
    notification_clicks_ = NotificationClicks::watch(reopen, withhold_stale_closings);
    single_instance_ = claim_single_instance(context.bundle_identifier, reopen);
    bus_ = follow_color_scheme(std::move(apply_scheme));
    // The desktop file is named by the application's bus name, as the notifications say.
    launcher_entry_ = LauncherEntry::open(bus_name_for(context.bundle_identifier));
    for (const int signal_number : {SIGTERM, SIGINT, SIGHUP})
        g_unix_signal_add(signal_number, exit_on_signal, &host);
}

void DesktopSession::end() {
    if (launcher_entry_) launcher_entry_->clear();
}

}  // namespace halvik::shell
