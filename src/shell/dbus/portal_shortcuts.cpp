#include "shell/dbus/portal_shortcuts.h"

#include <cstdio>
#include <utility>

#include "glib/callbacks.h"

namespace halvik::shell {

namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
// The portal may show a dialog before it answers BindShortcuts; the Response waits for the user,
// the method call itself does not.
constexpr int kCallTimeoutMs = 25000;
constexpr int kCloseTimeoutMs = 1000;

// Request paths carry the caller's unique name without its colon and with dots as underscores.
std::string sender_element(GDBusConnection* bus) {
    const gchar* unique = g_dbus_connection_get_unique_name(bus);
    std::string element = unique != nullptr && *unique == ':' ? unique + 1 : "";
    for (auto& c : element)
        if (c == '.') c = '_';
    return element;
}

std::string lookup_string(GVariant* dictionary, const char* key) {
    if (dictionary == nullptr) return {};
    // session_handle is a string in the first version of the interface, an object path later.
    const auto value = BoxedPtr<GVariant>::adopt(g_variant_lookup_value(dictionary, key, nullptr));
    if (!value) return {};
    if (g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
        g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH))
        return g_variant_get_string(value.get(), nullptr);
    return {};
}

std::string response_failure(guint32 code) {
    return code == 1 ? "the request was declined" : "the desktop could not bind it";
}

}  // namespace

struct PortalShortcuts::PendingRequest {
    PortalShortcuts* self;
    std::string path;
    guint subscription = 0;
    ResponseHandler done;
};

// What an asynchronous call needs once it returns; `self` is only used when the call was not
// cancelled, which the destructor does before the object goes.
struct PortalShortcuts::CallContext {
    PortalShortcuts* self;
    std::string path;
};

PortalShortcuts::PortalShortcuts(GDBusConnection* bus, Unavailable unavailable)
    : bus_(GObjectPtr<GDBusConnection>::retain(bus)),
      cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())),
      unavailable_(std::move(unavailable)) {}

PortalShortcuts::~PortalShortcuts() {
    g_cancellable_cancel(cancellable_.get());
    for (const auto& [path, pending] : pending_)
        g_dbus_connection_signal_unsubscribe(bus_.get(), pending->subscription);
    if (activated_subscription_ != 0)
        g_dbus_connection_signal_unsubscribe(bus_.get(), activated_subscription_);
}

void PortalShortcuts::add(PortalShortcut shortcut) {
    shortcuts_.push_back(std::move(shortcut));
    waiting_.push_back(shortcuts_.size() - 1);
    switch (phase_) {
        case Phase::Idle:
            create_session();
            break;
        case Phase::Ready:
            bind_waiting();
            break;
        case Phase::Failed:
            fail_all(failure_);
            break;
        case Phase::Creating:  // bound once the session is there
        case Phase::Closed:
            break;
    }
}

std::string PortalShortcuts::next_token() {
    return "halvik" + std::to_string(++token_serial_);
}

std::string PortalShortcuts::request_path(const std::string& token) const {
    return std::string(kPortalPath) + "/request/" + sender_element(bus_.get()) + "/" + token;
}

void PortalShortcuts::create_session() {
    phase_ = Phase::Creating;
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token",
                          g_variant_new_string(next_token().c_str()));
    request("CreateSession", token, g_variant_new("(a{sv})", &options),
            [this](guint32 code, GVariant* results) { on_session(code, results); });
}

void PortalShortcuts::on_session(guint32 code, GVariant* results) {
    if (code != 0) return fail_all(response_failure(code));
    session_handle_ = lookup_string(results, "session_handle");
    if (!g_variant_is_object_path(session_handle_.c_str()))
        return fail_all("the desktop portal opened no session");
    phase_ = Phase::Ready;
    // Filtered by session in the handler: a match on arg0 would only compare string arguments.
    activated_subscription_ = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortal, kShortcutsInterface, "Activated", kPortalPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_activated, this, nullptr);
    bind_waiting();
}

void PortalShortcuts::bind_waiting() {
    if (waiting_.empty()) return;
    std::vector<std::string> ids;
    GVariantBuilder shortcuts;
    g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
    for (const std::size_t index : waiting_) {
        const PortalShortcut& shortcut = shortcuts_[index];
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(shortcut.description.c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(shortcut.trigger.c_str()));
        g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut.id.c_str(), &properties);
        ids.push_back(shortcut.id);
    }
    waiting_.clear();
    const std::string token = next_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    request("BindShortcuts", token,
            g_variant_new("(oa(sa{sv})sa{sv})", session_handle_.c_str(), &shortcuts, "", &options),
            [this, ids](guint32 code, GVariant* results) { on_bound(ids, code, results); });
}

void PortalShortcuts::on_bound(const std::vector<std::string>& ids, guint32 code,
                               GVariant* results) {
    std::map<std::string, std::string> triggers;
    if (code == 0 && results != nullptr) {
        if (const auto bound = BoxedPtr<GVariant>::adopt(
                g_variant_lookup_value(results, "shortcuts", G_VARIANT_TYPE("a(sa{sv})")))) {
            GVariantIter iter;
            g_variant_iter_init(&iter, bound.get());
            const gchar* id = nullptr;
            GVariant* properties = nullptr;
            while (g_variant_iter_next(&iter, "(&s@a{sv})", &id, &properties)) {
                const auto owned = BoxedPtr<GVariant>::adopt(properties);
                triggers[id] = lookup_string(owned.get(), "trigger_description");
            }
        }
    }
    for (const auto& id : ids) {
        for (const auto& shortcut : shortcuts_) {
            if (shortcut.id != id) continue;
            if (code != 0) {
                unavailable_(shortcut.readable, response_failure(code));
            } else if (const auto found = triggers.find(id);
                       found == triggers.end() || found->second.empty()) {
                unavailable_(shortcut.readable, "the desktop assigned no key to it");
            } else {
                ++bound_count_;
            }
        }
    }
}

void PortalShortcuts::fail_all(const std::string& why) {
    phase_ = Phase::Failed;
    failure_ = why;
    const auto waiting = std::exchange(waiting_, {});
    for (const std::size_t index : waiting) unavailable_(shortcuts_[index].readable, why);
}

void PortalShortcuts::activated(GVariant* parameters) {
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&st@a{sv})", &session, &id, nullptr, nullptr);
    if (session_handle_ != session) return;
    for (const auto& shortcut : shortcuts_)
        if (shortcut.id == id && shortcut.handler) shortcut.handler();
}

void PortalShortcuts::request(const char* method, const std::string& token, GVariant* parameters,
                              ResponseHandler done) {
    auto pending = std::make_unique<PendingRequest>();
    pending->self = this;
    pending->path = request_path(token);
    pending->done = std::move(done);
    pending->subscription = g_dbus_connection_signal_subscribe(
        bus_.get(), kPortal, kRequestInterface, "Response", pending->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, pending.get(), nullptr);
    const std::string path = pending->path;
    pending_.emplace(path, std::move(pending));
    AsyncReady ready([context = CallContext{this, path}](GObject* source, GAsyncResult* result) {
        call_finished(source, result, context);
    });
    g_dbus_connection_call(bus_.get(), kPortal, kPortalPath, kShortcutsInterface, method,
                           parameters, G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE,
                           kCallTimeoutMs, cancellable_.get(), ready.function, ready.release());
}

void PortalShortcuts::call_finished(GObject* source, GAsyncResult* result,
                                    const CallContext& context) {
    ErrorSlot error;
    const auto reply = BoxedPtr<GVariant>::adopt(
        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    // Answered through the Response signal. A portal older than handle_token would name another
    // path; none of the versions with global shortcuts does.
    if (reply) return;
    if (g_error_matches(*error.out(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    PortalShortcuts* self = context.self;
    const auto found = self->pending_.find(context.path);
    if (found == self->pending_.end()) return;
    g_dbus_connection_signal_unsubscribe(self->bus_.get(), found->second->subscription);
    self->pending_.erase(found);
    std::fprintf(stderr, "The desktop portal gives no global shortcuts: %s\n",
                 error.message().c_str());
    self->fail_all("the desktop offers no global shortcuts");
}

void PortalShortcuts::on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer data) {
    auto* pending = static_cast<PendingRequest*>(data);
    PortalShortcuts* self = pending->self;
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* raw_results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &code, &raw_results);
    const auto results = BoxedPtr<GVariant>::adopt(raw_results);
    // The handler outlives the subscription and the entry it is dropped with.
    ResponseHandler done = std::move(pending->done);
    const std::string path = pending->path;
    g_dbus_connection_signal_unsubscribe(self->bus_.get(), pending->subscription);
    self->pending_.erase(path);
    done(code, results.get());
}

void PortalShortcuts::on_activated(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                   const gchar*, GVariant* parameters, gpointer data) {
    static_cast<PortalShortcuts*>(data)->activated(parameters);
}

void PortalShortcuts::close() {
    if (phase_ != Phase::Ready) return;
    phase_ = Phase::Closed;
    const auto reply = BoxedPtr<GVariant>::adopt(g_dbus_connection_call_sync(
        bus_.get(), kPortal, session_handle_.c_str(), kSessionInterface, "Close", nullptr, nullptr,
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kCloseTimeoutMs, nullptr, nullptr));
}

}  // namespace halvik::shell
