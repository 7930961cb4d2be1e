/*
 * Writes the message to stderr before it tries the session bus, so the text is logged even where
 * no bus can be reached. The Notify call is asynchronous: its outcome comes to on_notified through
 * the main loop, and a failure there only adds another line to stderr. Nothing is remembered
 * between calls, so calling twice would show two notices.
 */
#include "shell/dbus/shortcut_notice.h"

#include <gio/gio.h>

#include <cstdio>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

namespace {

constexpr const char* kNotifications = "org.freedesktop.Notifications";
constexpr const char* kNotificationsPath = "/org/freedesktop/Notifications";

void on_notified(GObject* source, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    const auto reply = BoxedPtr<GVariant>::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply)
        std::fprintf(stderr, "The desktop showed no notification: %s\n", error.message().c_str());
}

}  // namespace

void tell_shortcut_unavailable(const ShellContext& context, const std::string& readable,
                               const std::string& why) {
    const std::string& product = context.product_name;
    const std::string summary = "The shortcut " + readable + " is not available";
    const std::string body = readable + " cannot show or hide " + product +
                             " on this desktop: " + why + ". To get the window back, start " +
                             product + " again, or use its tray icon where the panel shows one.";
    std::fprintf(stderr, "%s: %s\n", summary.c_str(), body.c_str());

    // No error is collected: a null connection is the only sign of failure, and the stderr line
    // above then stands alone.
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return;
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&hints, "{sv}", "desktop-entry",
                          g_variant_new_string(context.bundle_identifier.c_str()));
    // The notice stays until the user dismisses it: it is said only once.
    g_variant_builder_add(&hints, "{sv}", "urgency", g_variant_new_byte(1));
    // The first 0 asks for a new notification instead of replacing one, and the null becomes an
    // empty actions array. Building the tuple consumes `hints`, so the builder needs no clearing,
    // and the pending call holds its own reference to the connection after `bus` goes.
    g_dbus_connection_call(
        bus.get(), kNotifications, kNotificationsPath, kNotifications, "Notify",
        g_variant_new("(susssasa{sv}i)", product.c_str(), 0u, context.bundle_identifier.c_str(),
                      summary.c_str(), body.c_str(), nullptr, &hints, 0),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified, nullptr);
}

}  // namespace halvik::shell
