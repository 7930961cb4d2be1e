// The tray icon as panels see it: an org.kde.StatusNotifierItem object on the session bus. It
// carries the icon itself (IconPixmap) and names the menu's object; the panel draws both.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>

#include "glib/gobject_ptr.h"
#include "shell/dbus/dbus_object.h"
#include "util/result.h"

namespace halvik::shell {

class StatusNotifierItem {
  public:
    // Where watchers look for an item registered by its bus name.
    static constexpr const char* kPath = "/StatusNotifierItem";

    struct Description {
        std::string id;         // stable across runs: panels keep per-item settings under it
        std::string title;      // the application's name, for people
        std::string menu_path;  // the com.canonical.dbusmenu object
        std::string icon_png;   // decoded when a panel first asks for the icon
    };

    // `activated` runs when the panel's primary action (a left click) reaches the item.
    static Result<std::unique_ptr<StatusNotifierItem>> export_on(GDBusConnection* connection,
                                                                 Description description,
                                                                 std::function<void()> activated);

  private:
    StatusNotifierItem(Description description, std::function<void()> activated);
    void call(const gchar* method, GDBusMethodInvocation* invocation);
    GVariant* property(const gchar* name);

    Description description_;
    std::function<void()> activated_;
    BoxedPtr<GVariant> pixmaps_;          // a(iiay), made on first read
    std::unique_ptr<DbusObject> object_;  // last: unexported before the rest goes
};

}  // namespace halvik::shell
