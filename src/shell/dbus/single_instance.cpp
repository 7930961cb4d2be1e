/*
 * Uses GApplication for its unique name on the session bus: registering makes this process the
 * name's owner or shows that another copy is, which is then activated before this one exits.
 */
#include "shell/dbus/single_instance.h"

#include <gio/gio.h>

#include <memory>

#include "glib/callbacks.h"
#include "util/desktop/bus_name.h"
#include "util/fatal.h"

namespace halvik::shell {

GObjectPtr<GApplication> claim_single_instance(const std::string& bundle_identifier,
                                               std::function<void()> present) {
    const std::string id = bus_name_for(bundle_identifier);
    if (!g_application_id_is_valid(id.c_str())) return {};
    auto owned =
        GObjectPtr<GApplication>::adopt(g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    GApplication* application = owned.get();
    ErrorSlot error;
    if (!g_application_register(application, nullptr, error.out())) {
        g_log("Halvik", G_LOG_LEVEL_DEBUG, "running without single-instance check: %s",
              error.message().c_str());
        // The object is returned all the same, but without an "activate" handler, so `present` is
        // never called.
        return owned;
    }
    if (g_application_get_is_remote(application)) {
        g_application_activate(application);
        // The activation is only queued at this point; without the flush the process could end
        // before it is sent.
        if (GDBusConnection* bus = g_application_get_dbus_connection(application))
            g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        exit_now(0);
    }
    // Registering does not itself emit "activate", so this copy's own start does not call
    // `present`.
    connect_signal<void(GApplication*)>(
        application, "activate", [present = std::move(present)](GApplication*) { present(); });
    return owned;
}

}  // namespace halvik::shell
