/*
 * Lets one process per bundle identifier hold the application's bus name: a later start has the
 * first one present itself, then exits. When the id is invalid or registering fails, the start
 * goes on without the check.
 */
#include "shell/gtk/single_instance.h"

#include <gio/gio.h>

#include <memory>

#include "shell/gtk/callbacks.h"
#include "shell/gtk/gtk_shell.h"
#include "util/bus_name.h"
#include "util/fatal.h"

namespace halvik::shell {

void claim_single_instance(GtkShell& shell, std::function<void()> present) {
    const std::string id = bus_name_for(shell.core.context.bundle_identifier);
    if (!g_application_id_is_valid(id.c_str())) return;
    GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
    shell.single_instance = GObjectPtr<GApplication>::adopt(application);
    ErrorSlot error;
    if (!g_application_register(application, nullptr, error.out())) {
        g_log("Halvik", G_LOG_LEVEL_DEBUG, "running without single-instance check: %s",
              error.message().c_str());
        return;
    }
    // Known only after registering: remote means another process already owns the name.
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        // Activating a remote instance only queues a D-Bus message, which exiting before the flush
        // could lose.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        exit_now(0);
    }
    connect_signal<void(GApplication*)>(
        application, "activate", [present = std::move(present)](GApplication*) { present(); });
}

}  // namespace halvik::shell
