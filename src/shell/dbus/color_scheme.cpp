#include "shell/dbus/color_scheme.h"

#include <gio/gio.h>

#include <cstring>
#include <memory>
#include <utility>

#include "glib/callbacks.h"
#include "glib/gobject_ptr.h"

namespace halvik::shell {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kAppearance = "org.freedesktop.appearance";

// The portal's value: 0 no preference, 1 dark, 2 light.
void apply(const ApplyColorScheme& apply_scheme, GVariant* value) {
    // ReadOne answers "v"; the older Read answers "v" holding another "v".
    auto current = BoxedPtr<GVariant>::retain(value);
    while (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_VARIANT))
        current = BoxedPtr<GVariant>::adopt(g_variant_get_variant(current.get()));
    if (g_variant_is_of_type(current.get(), G_VARIANT_TYPE_UINT32)) {
        apply_scheme(g_variant_get_uint32(current.get()) == 1);
    }
}

void read_setting(GDBusConnection* bus, const char* method, const ApplyColorScheme* apply_scheme);

// What a read carries to its answer: the apply call (owned by the watch, which lives as long as
// the bus) and whether it was ReadOne.
struct PendingRead {
    const ApplyColorScheme* apply_scheme;
    bool read_one;
};

void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PendingRead> pending(static_cast<PendingRead*>(data));
    ErrorSlot error;
    const auto reply = BoxedPtr<GVariant>::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) {
        // Portals before version 2 only have Read. Without a portal, or without the setting,
        // GTK's own settings stand.
        if (pending->read_one)
            read_setting(G_DBUS_CONNECTION(source), "Read", pending->apply_scheme);
        return;
    }
    const auto value = BoxedPtr<GVariant>::adopt(g_variant_get_child_value(reply.get(), 0));
    apply(*pending->apply_scheme, value.get());
}

void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer apply_scheme) {
    const gchar* name_space = nullptr;
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
    const auto owned = BoxedPtr<GVariant>::adopt(value);
    if (std::strcmp(name_space, kAppearance) == 0 && std::strcmp(key, "color-scheme") == 0)
        apply(*static_cast<const ApplyColorScheme*>(apply_scheme), owned.get());
}

void read_setting(GDBusConnection* bus, const char* method, const ApplyColorScheme* apply_scheme) {
    auto pending = std::make_unique<PendingRead>(
        PendingRead{apply_scheme, std::strcmp(method, "ReadOne") == 0});
    g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, method,
                           g_variant_new("(ss)", kAppearance, "color-scheme"),
                           G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr,
                           on_read, pending.release());
}

}  // namespace

GObjectPtr<GDBusConnection> follow_color_scheme(ApplyColorScheme apply) {
    auto owned =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    GDBusConnection* bus = owned.get();
    if (bus == nullptr) return owned;
    // The subscription lives as long as the bus, which the backend keeps to the end.
    auto owned_apply = std::make_unique<ApplyColorScheme>(std::move(apply));
    const ApplyColorScheme* apply_scheme = owned_apply.get();
    g_dbus_connection_signal_subscribe(
        bus, kPortal, kSettings, "SettingChanged", kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        on_setting_changed, owned_apply.release(), &callback_detail::destroy<ApplyColorScheme>);
    read_setting(bus, "ReadOne", apply_scheme);
    return owned;
}

}  // namespace halvik::shell
