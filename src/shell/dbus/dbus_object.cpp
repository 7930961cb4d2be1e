/*
 * Puts C++ functions behind an object registered with GDBus. export_on parses the interface, then
 * registers the object with its own address as user data; the static callbacks cast that address
 * back and pass calls and property reads to handlers_. The address must therefore hold until the
 * destructor unregisters. Standard exceptions from handlers become D-Bus errors here instead of
 * unwinding through GLib's C code.
 */
#include "shell/dbus/dbus_object.h"

#include <exception>
#include <utility>

namespace halvik::shell {

DbusObject::DbusObject(GDBusConnection* connection, std::string path, Handlers handlers)
    : connection_(GObjectPtr<GDBusConnection>::retain(connection)),
      path_(std::move(path)),
      handlers_(std::move(handlers)) {}

Result<std::unique_ptr<DbusObject>> DbusObject::export_on(GDBusConnection* connection,
                                                          const char* path,
                                                          const char* introspection_xml,
                                                          Handlers handlers) {
    std::unique_ptr<DbusObject> object(new DbusObject(connection, path, std::move(handlers)));
    ErrorSlot error;
    object->info_.reset(g_dbus_node_info_new_for_xml(introspection_xml, error.out()));
    // XML with a node but no interface parses without an error, so the list is checked before its
    // first entry is used.
    if (!object->info_ || object->info_->interfaces == nullptr ||
        object->info_->interfaces[0] == nullptr)
        return fail("bad interface description: " + error.message());
    // No free function is passed for the user data: the unique_ptr owns the object, and the
    // registration only borrows it.
    object->registration_ =
        g_dbus_connection_register_object(connection, path, object->info_->interfaces[0], vtable(),
                                          object.get(), nullptr, error.out());
    // GDBus returns 0 for a failed registration, for instance when the path already has this
    // interface. The destructor then has nothing to unregister.
    if (object->registration_ == 0) return fail(error.message());
    return object;
}

DbusObject::~DbusObject() {
    if (registration_ != 0) g_dbus_connection_unregister_object(connection_.get(), registration_);
}

const char* DbusObject::interface_name() const {
    return info_->interfaces[0]->name;
}

void DbusObject::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar* method, GVariant* parameters,
                         GDBusMethodInvocation* invocation, gpointer data) {
    const auto* self = static_cast<const DbusObject*>(data);
    // A handler that throws has not answered.
    try {
        self->handlers_.call(method, parameters, invocation);
    } catch (const std::exception& error) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_FAILED,
                                              "%s failed: %s", method, error.what());
    }
}

GVariant* DbusObject::on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                      const gchar* property, GError** error, gpointer data) {
    const auto* self = static_cast<const DbusObject*>(data);
    GVariant* value = nullptr;
    try {
        value = self->handlers_.property(property);
    } catch (const std::exception& failure) {
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_FAILED, "%s: %s", property, failure.what());
        return nullptr;
    }
    // GDBus expects `error` to be set whenever a getter returns null.
    if (value == nullptr)
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
    return value;
}

const GDBusInterfaceVTable* DbusObject::vtable() {
    // The null entry is the property setter: the properties are read-only.
    static const GDBusInterfaceVTable table{&on_call, &on_get_property, nullptr, {}};
    return &table;
}

}  // namespace halvik::shell
