/*
 * Registers the application under a bus name so that a second start activates the first one and
 * exits. If the name is not valid or registration fails, start-up goes on without the check. In
 * the first instance, each activation runs the given callback.
 */
#include "shell/single_instance.h"

#include <gio/gio.h>

#include <memory>

#include "shell/app_state.h"
#include "util/bus_name.h"
#include "util/fatal.h"

namespace halvik::shell {

void claim_single_instance(AppState& state, std::function<void()> present) {
    const std::string id = bus_name_for(state.context.bundle_identifier);
    if (!g_application_id_is_valid(id.c_str())) return;
    GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    state.single_instance = GObjectPtr<GApplication>::adopt(application);
    ErrorSlot error;
    if (!g_application_register(application, nullptr, error.out())) {
        g_log("Halvik", G_LOG_LEVEL_DEBUG, "running without single-instance check: %s",
              error.message().c_str());
        return;
    }
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        // The activation may still be queued on the connection, and exiting at once could lose it,
        // so it is flushed first.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        exit_now(0);
    }
    // The signal connection owns this copy and deletes it when the closure goes.
    auto* callback = new std::function<void()>(std::move(present));
    g_signal_connect_data(
        application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
            (*static_cast<std::function<void()>*>(data))();
        }),
        callback,
        [](gpointer data, GClosure*) { delete static_cast<std::function<void()>*>(data); },
        static_cast<GConnectFlags>(0));
}

}  // namespace halvik::shell
