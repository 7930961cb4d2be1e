/*
 * Answers a panel's D-Bus requests for one tray icon. Exporting the item installs two callbacks
 * that lead back into it: method calls, of which only Activate has an effect, and property reads,
 * which are answered from the stored description. The icon's pixels are the one value kept between
 * reads, because decoding and scaling them is the costly part. Both callbacks hold a plain pointer
 * to the item, so the exported object must not outlive it.
 */
#include "shell/dbus/status_notifier_item.h"

#include <cstring>
#include <utility>

#include "shell/dbus/tray_image.h"

namespace halvik::shell {

namespace {

// The types declared here and the values built in property() must agree, and each property added
// here needs a branch there, because an unmatched name ends in a null value.
constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Activate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="SecondaryActivate">
      <arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="Scroll">
      <arg name="delta" type="i" direction="in"/>
      <arg name="orientation" type="s" direction="in"/>
    </method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus">
      <arg name="status" type="s"/>
    </signal>
  </interface>
</node>)xml";

}  // namespace

StatusNotifierItem::StatusNotifierItem(Description description, std::function<void()> activated)
    : description_(std::move(description)), activated_(std::move(activated)) {}

Result<std::unique_ptr<StatusNotifierItem>> StatusNotifierItem::export_on(
    GDBusConnection* connection, Description description, std::function<void()> activated) {
    std::unique_ptr<StatusNotifierItem> item(
        new StatusNotifierItem(std::move(description), std::move(activated)));
    // This address stays the same when the unique_ptr is moved out to the caller, so the lambdas
    // may keep it. Capturing `item` itself by reference would leave them pointing at a local
    // variable.
    StatusNotifierItem* self = item.get();
    auto object = DbusObject::export_on(
        connection, kPath, kInterfaceXml,
        {[self](const gchar* method, GVariant*, GDBusMethodInvocation* invocation) {
             self->call(method, invocation);
         },
         [self](const gchar* property) { return self->property(property); }});
    // Returning here destroys the item, so a caller gets either an exported item or an error,
    // never one that panels cannot reach.
    if (!object) return fail("cannot export the tray item: " + object.error());
    item->object_ = std::move(object.value());
    return item;
}

void StatusNotifierItem::call(const gchar* method, GDBusMethodInvocation* invocation) {
    // Each method gets its empty reply, including those that do nothing, and gets it before the
    // handler runs, so the panel does not wait for the window. This call takes over the
    // invocation, which must not be used afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    // A left click shows the window, as it does for most tray icons. The menu (a right click)
    // comes from the panel itself, so ContextMenu has nothing to show; a middle click and the
    // wheel do nothing.
    if (std::strcmp(method, "Activate") == 0) activated_();
}

GVariant* StatusNotifierItem::property(const gchar* name) {
    if (std::strcmp(name, "Category") == 0) return g_variant_new_string("ApplicationStatus");
    if (std::strcmp(name, "Id") == 0) return g_variant_new_string(description_.id.c_str());
    if (std::strcmp(name, "Title") == 0) return g_variant_new_string(description_.title.c_str());
    if (std::strcmp(name, "Status") == 0) return g_variant_new_string("Active");
    // 0 means that no window is named for this item.
    if (std::strcmp(name, "WindowId") == 0) return g_variant_new_int32(0);
    // No themed icon: the image travels as pixels, so no file has to be written for it.
    if (std::strcmp(name, "IconName") == 0) return g_variant_new_string("");
    if (std::strcmp(name, "IconPixmap") == 0) {
        // An undecodable image gives an empty array, not null, so that result is kept as well and
        // the decoding is not tried again on the next read.
        if (!pixmaps_) pixmaps_ = icon_pixmaps(description_.icon_png);
        // The extra reference is for whoever receives the value; pixmaps_ keeps its own for later
        // reads.
        return g_variant_ref(pixmaps_.get());
    }
    if (std::strcmp(name, "ToolTip") == 0)
        return g_variant_new("(s@a(iiay)ss)", "",
                             g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0),
                             description_.title.c_str(), "");
    // A left click is the item's own action; the panel opens the menu on a right click.
    if (std::strcmp(name, "ItemIsMenu") == 0) return g_variant_new_boolean(FALSE);
    if (std::strcmp(name, "Menu") == 0)
        return g_variant_new_object_path(description_.menu_path.c_str());
    // Each property in kInterfaceXml has a branch above, so only an undeclared name gets this far.
    return nullptr;
}

}  // namespace halvik::shell
