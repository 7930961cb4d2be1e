#include "shell/dbus/notification_clicks.h"

#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

#include "glib/callbacks.h"
#include "shell/notification_ledger.h"

namespace halvik::shell {

namespace {

constexpr const char* kServer = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";

bool equal(const char* a, const char* b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// A call to, or a signal of, the notification server's interface.
bool speaks_notifications(GDBusMessage* message) {
    return equal(g_dbus_message_get_interface(message), kServer) &&
           equal(g_dbus_message_get_path(message), kServerPath);
}

// The message's arguments when they have `type`; null otherwise.
GVariant* arguments(GDBusMessage* message, const char* type) {
    GVariant* body = g_dbus_message_get_body(message);
    return body != nullptr && g_variant_is_of_type(body, G_VARIANT_TYPE(type)) ? body : nullptr;
}

const char* sender_of(GDBusMessage* message) {
    const char* sender = g_dbus_message_get_sender(message);
    return sender != nullptr ? sender : "";
}

// What the filter keeps. GDBus runs the filter on its own thread, and may still run it after the
// watch has ended: the connection owns this and frees it when it lets go of the filter.
struct FilterState {
    std::mutex mutex;
    NotificationLedger ledger;
    std::weak_ptr<std::function<void()>> bring_back;
    bool withhold_stale_closings = false;

    void outgoing(GDBusMessage* message) {
        if (g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL ||
            !speaks_notifications(message))
            return;
        const char* member = g_dbus_message_get_member(message);
        const guint32 serial = g_dbus_message_get_serial(message);
        guint32 id = 0;
        if (equal(member, "Notify")) {
            if (GVariant* call = arguments(message, "(susssasa{sv}i)")) {
                g_variant_get_child(call, 1, "u", &id);
                ledger.notify_sent(serial, id);
            }
        } else if (equal(member, "CloseNotification")) {
            if (GVariant* call = arguments(message, "(u)")) {
                g_variant_get(call, "(u)", &id);
                ledger.close_sent(serial, id);
            }
        }
    }

    // Whether the message goes on to its readers.
    bool incoming(GDBusMessage* message) {
        switch (g_dbus_message_get_message_type(message)) {
            case G_DBUS_MESSAGE_TYPE_METHOD_RETURN: {
                std::optional<std::uint32_t> returned;
                if (GVariant* reply = arguments(message, "(u)")) {
                    guint32 id = 0;
                    g_variant_get(reply, "(u)", &id);
                    returned = id;
                }
                ledger.reply_received(g_dbus_message_get_reply_serial(message), sender_of(message),
                                      returned);
                return true;
            }
            case G_DBUS_MESSAGE_TYPE_ERROR:
                ledger.error_received(g_dbus_message_get_reply_serial(message));
                return true;
            case G_DBUS_MESSAGE_TYPE_SIGNAL:
                return signal(message);
            default:
                return true;
        }
    }

    bool signal(GDBusMessage* message) {
        if (!speaks_notifications(message)) return true;
        const char* member = g_dbus_message_get_member(message);
        guint32 id = 0;
        if (equal(member, "ActionInvoked")) {
            GVariant* signal = arguments(message, "(us)");
            const char* action = nullptr;
            if (signal == nullptr) return true;
            g_variant_get(signal, "(u&s)", &id, &action);
            if (ledger.action_invoked(sender_of(message), id, action) ==
                NotificationLedger::Verdict::Clicked)
                post_to_loop([bring_back = bring_back] {
                    if (auto present = bring_back.lock()) (*present)();
                });
            return true;
        }
        if (equal(member, "NotificationClosed")) {
            GVariant* signal = arguments(message, "(uu)");
            if (signal == nullptr) return true;
            guint32 reason = 0;
            g_variant_get(signal, "(uu)", &id, &reason);
            const auto verdict = ledger.notification_closed(sender_of(message), id);
            return verdict != NotificationLedger::Verdict::Drop || !withhold_stale_closings;
        }
        return true;
    }
};

GDBusMessage* filter(GDBusConnection*, GDBusMessage* message, gboolean incoming, gpointer data) {
    auto& state = *static_cast<FilterState*>(data);
    bool keep = true;
    try {
        const std::lock_guard lock(state.mutex);
        if (incoming)
            keep = state.incoming(message);
        else
            state.outgoing(message);
    } catch (...) {
        callback_detail::report("notification filter");
    }
    if (keep) return message;
    g_object_unref(message);
    return nullptr;
}

}  // namespace

std::unique_ptr<NotificationClicks> NotificationClicks::watch(std::function<void()> bring_back,
                                                              bool withhold_stale_closings) {
    // The process's shared connection: the one WebKit's notification service calls on.
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return nullptr;
    return std::unique_ptr<NotificationClicks>(new NotificationClicks(
        std::move(bus), std::make_shared<std::function<void()>>(std::move(bring_back)),
        withhold_stale_closings));
}

NotificationClicks::NotificationClicks(GObjectPtr<GDBusConnection> bus,
                                       std::shared_ptr<std::function<void()>> bring_back,
                                       bool withhold_stale_closings)
    : bus_(std::move(bus)), bring_back_(std::move(bring_back)) {
    auto state = std::make_unique<FilterState>();
    state->bring_back = bring_back_;
    state->withhold_stale_closings = withhold_stale_closings;
    filter_ = g_dbus_connection_add_filter(bus_.get(), filter, state.release(),
                                           &callback_detail::destroy<FilterState>);
    // The server's signals reach this connection whether or not WebKit has subscribed yet (some
    // servers send them to the caller only, others to every listener).
    subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kServer, kServer, nullptr, kServerPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           gpointer) {},
        nullptr, nullptr);
}

NotificationClicks::~NotificationClicks() {
    g_dbus_connection_signal_unsubscribe(bus_.get(), subscription_);
    g_dbus_connection_remove_filter(bus_.get(), filter_);
}

}  // namespace halvik::shell
