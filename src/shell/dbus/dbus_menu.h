// The tray menu served over com.canonical.dbusmenu, the protocol panels read a
// StatusNotifierItem's menu with: they draw the menu themselves, so no menu widget exists in
// this process.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <vector>

#include "shell/dbus/dbus_object.h"
#include "shell/dbus_menu_model.h"
#include "shell/types.h"
#include "util/result.h"

namespace halvik::shell {

class DbusMenu {
  public:
    // Told each item a panel clicks, after the panel has its answer.
    using Clicked = std::function<void(const TrayMenuItem& item)>;

    // `right_to_left`: the direction the application's texts read in, for the panel's layout.
    static Result<std::unique_ptr<DbusMenu>> export_on(GDBusConnection* connection,
                                                       const char* path,
                                                       std::vector<TrayMenuItem> items,
                                                       bool right_to_left, Clicked clicked);

  private:
    DbusMenu(std::vector<TrayMenuItem> items, bool right_to_left, Clicked clicked);
    void call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
    // One per method of the interface, each answering the invocation.
    void get_layout(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation);
    void get_property(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event(GVariant* parameters, GDBusMethodInvocation* invocation);
    void event_group(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation);
    void about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation);
    GVariant* property(const gchar* name) const;

    dbus_menu::Model model_;
    bool right_to_left_;
    Clicked clicked_;
    std::unique_ptr<DbusObject> object_;  // last: unexported before the rest goes
};

}  // namespace halvik::shell
