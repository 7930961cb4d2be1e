// One object exported on a D-Bus connection with one interface, its methods and read-only
// properties answered by C++ functions on the loop. Unexported when it goes.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "glib/gobject_ptr.h"
#include "util/result.h"

namespace halvik::shell {

class DbusObject {
  public:
    struct Handlers {
        // Answers `method` (named in the interface, its arguments checked against it) through
        // `invocation`, now or later.
        std::function<void(const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation)>
            call;
        // The value of `property` (a new or floating reference), or null when it has none.
        std::function<GVariant*(const gchar* property)> property;
    };

    // Exports the single interface that `introspection_xml` describes at `path`.
    static Result<std::unique_ptr<DbusObject>> export_on(GDBusConnection* connection,
                                                         const char* path,
                                                         const char* introspection_xml,
                                                         Handlers handlers);
    ~DbusObject();
    DbusObject(const DbusObject&) = delete;
    DbusObject& operator=(const DbusObject&) = delete;

    GDBusConnection* connection() const { return connection_.get(); }
    const std::string& path() const { return path_; }
    const char* interface_name() const;

  private:
    struct NodeInfoDeleter {
        void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
    };

    DbusObject(GDBusConnection* connection, std::string path, Handlers handlers);
    static const GDBusInterfaceVTable* vtable();
    static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters,
                        GDBusMethodInvocation* invocation, gpointer data);
    static GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar* property, GError** error, gpointer data);

    GObjectPtr<GDBusConnection> connection_;
    std::string path_;
    Handlers handlers_;
    std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter> info_;
    guint registration_ = 0;
};

}  // namespace halvik::shell
