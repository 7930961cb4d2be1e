#include "shell/dbus/status_notifier_watcher.h"

#include <cstdio>
#include <utility>

namespace halvik::shell {

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";
constexpr const char* kWatcherInterface = "org.kde.StatusNotifierWatcher";

void cancel(GObjectPtr<GCancellable>& pending) {
    if (pending) g_cancellable_cancel(pending.get());
    pending.reset();
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher(GDBusConnection* bus, std::string service,
                                             Changed changed)
    : bus_(GObjectPtr<GDBusConnection>::retain(bus)),
      service_(std::move(service)),
      changed_(std::move(changed)) {
    // Reports the name's current state first (vanished when no watcher runs), then each change.
    watch_ = g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                            on_appeared, on_vanished, this, nullptr);
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    g_bus_unwatch_name(watch_);
    cancel(pending_);
}

void StatusNotifierWatcher::on_appeared(GDBusConnection*, const gchar*, const gchar* owner,
                                        gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    cancel(self->pending_);
    self->pending_ = GObjectPtr<GCancellable>::adopt(g_cancellable_new());
    // Addressed to this owner of the name, so a reply never counts for a watcher that has
    // replaced it meanwhile.
    g_dbus_connection_call(
        self->bus_.get(), owner, kWatcherPath, kWatcherInterface, "RegisterStatusNotifierItem",
        g_variant_new("(s)", self->service_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
        self->pending_.get(), on_registered, self);
}

void StatusNotifierWatcher::on_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    cancel(self->pending_);
    self->set_registered(false);
}

void StatusNotifierWatcher::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
    ErrorSlot error;
    const auto reply = BoxedPtr<GVariant>::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    // Cancelled: the watcher went or the item is gone, and `data` may be too.
    if (!reply && g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* self = static_cast<StatusNotifierWatcher*>(data);
    self->pending_.reset();
    if (!reply)
        std::fprintf(stderr, "The tray did not take the icon: %s\n", error.message().c_str());
    self->set_registered(static_cast<bool>(reply));
}

void StatusNotifierWatcher::set_registered(bool registered) {
    registered_ = registered;
    changed_(registered);
}

}  // namespace halvik::shell
