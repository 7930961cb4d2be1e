/*
 * Copies the desktop portal's color-scheme setting into GTK's dark-theme preference, at the start
 * and on later changes. follow_color_scheme subscribes to the portal's signal and then sends an
 * asynchronous read; the read's reply and the signal both end in apply, which unwraps the value
 * and sets the preference. Both arrive through the main loop, so nothing changes until it runs.
 */
#include "shell/gtk/color_scheme.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstring>

#include "shell/gtk/gobject_ptr.h"

namespace halvik::shell {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

// The portal's value: 0 no preference, 1 dark, 2 light. The web view takes its appearance from
// GTK's dark-theme preference.
void apply(GVariant* value) {
    // ReadOne answers "v"; the older Read answers "v" holding another "v".
    auto current = BoxedPtr<GVariant>::retain(value);
    // Takes off as many wrappers as there are: one for ReadOne, two for Read, none for the signal,
    // whose value g_variant_get has already unboxed.
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
        current = BoxedPtr<GVariant>::adopt(g_variant_get_variant(current.get()));
    // A value of another type leaves GTK's preference as it was; of the numbers, only 1 turns dark
    // on.
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) {
        const bool dark = g_variant_get_uint32(current.get()) == 1;
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark,
                     nullptr);
    }
}

void read_setting(GDBusConnection* bus, const char* method);

// `read_one` serves as a flag: non-null after ReadOne, null after Read. A failed ReadOne is
// therefore retried once as Read, and a failed Read ends the chain.
void on_read(GObject* source, GAsyncResult* result, gpointer read_one) {
    ErrorSlot error;
    const auto reply = BoxedPtr<GVariant>::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) {
        // Portals before version 2 only have Read. Without a portal, or without the setting,
        // GTK's own settings stand.
        if (read_one != nullptr) read_setting(G_DBUS_CONNECTION(source), "Read");
        return;
    }
    const auto value = BoxedPtr<GVariant>::adopt(g_variant_get_child_value(reply.get(), 0));
    apply(value.get());
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer) {
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The two strings are borrowed from `parameters`, while the value comes with a reference of
    // its own that must be released.
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    const auto owned = BoxedPtr<GVariant>::adopt(value);
    // The subscription does not filter by namespace or key, so changes to other settings arrive
    // here too.
    if (std::strcmp(name_space, kAppearance) == 0 && std::strcmp(key, "color-scheme") == 0)
        apply(owned.get());
}

void read_setting(GDBusConnection* bus, const char* method) {
    const bool read_one = std::strcmp(method, "ReadOne") == 0;
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, method,
                           g_variant_new("(ss)", kAppearance, "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           on_read, read_one ? bus : nullptr);
}

}  // namespace

GObjectPtr<GDBusConnection> follow_color_scheme() {
    auto owned =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    GDBusConnection* bus = owned.get();
    if (bus == nullptr) return owned;
    // Subscribed before the read is sent, so a change made while the read is under way is not
    // missed.
    g_dbus_connection_signal_subscribe(bus, kPortal, kSettings, "SettingChanged", kPortalPath,
                                       nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_setting_changed,
                                       nullptr, nullptr);
    read_setting(bus, "ReadOne");
    return owned;
}

}  // namespace halvik::shell
