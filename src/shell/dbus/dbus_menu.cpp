/*
 * Answers a panel's questions about a tray menu over D-Bus. Each method call comes in through the
 * handlers given to DbusObject, is looked up by name in call, and reaches one method that unpacks
 * the GVariant arguments, asks model_ and packs the reply. The free functions convert between the
 * model's types and GVariants. New values are floating references that the enclosing container or
 * the return call takes over, while children unpacked with "@" are owned references and go into a
 * BoxedPtr. Clicks leave through clicked_, after the reply.
 */
#include "shell/dbus/dbus_menu.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <variant>

#include "glib/gobject_ptr.h"

namespace halvik::shell {

namespace {

// GDBus checks incoming arguments against these signatures before a handler runs, so the methods
// below unpack without checking types. A changed signature needs the matching g_variant_get or
// g_variant_new format changed with it, and a new method needs a row in call's table.
constexpr const char* kInterfaceXml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// The menu's own version of the protocol, as libdbusmenu reports it.
constexpr guint32 kProtocolVersion = 3;

// What is not a string must be a bool: std::get throws std::bad_variant_access for anything else.
GVariant* to_variant(const dbus_menu::Value& value) {
    if (const auto* text = std::get_if<std::string>(&value))
        return g_variant_new_string(text->c_str());
    return g_variant_new_boolean(std::get<bool>(value) ? TRUE : FALSE);
}

// The builder is given its full type, so an entry without properties still ends as a valid empty
// a{sv}; an empty array has no element to take a type from.
GVariant* to_variant(const dbus_menu::Properties& properties) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    for (const auto& [name, value] : properties)
        g_variant_builder_add(&builder, "{sv}", name.c_str(), to_variant(value));
    return g_variant_builder_end(&builder);
}

// A layout entry, (ia{sv}av), its children each wrapped in a variant.
GVariant* to_variant(const dbus_menu::Node& node) {
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    // Recurses as deep as the tree the model returned, so the depth limit has to be applied there.
    // A node 0 with the children 1 and 2 becomes (0, {...}, [<(1, {...}, [])>, <(2, {...}, [])>]).
    for (const auto& child : node.children)
        g_variant_builder_add(&children, "v", to_variant(child));
    // "@" takes the finished a{sv} as it is, while "av" takes the open builder and ends it, so
    // `children` needs no g_variant_builder_end.
    return g_variant_new("(i@a{sv}av)", node.id, to_variant(node.properties), &children);
}

// "&s" lends a pointer into `array` instead of allocating. The strings are copied from it, so the
// result may outlive the array and nothing has to be freed.
std::vector<std::string> strings_of(GVariant* array) {
    std::vector<std::string> strings;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    const gchar* text = nullptr;
    while (g_variant_iter_next(&iter, "&s", &text)) strings.emplace_back(text);
    return strings;
}

// Keeps the order and any duplicates of the array.
std::vector<std::int32_t> ids_of(GVariant* array) {
    std::vector<std::int32_t> ids;
    GVariantIter iter;
    g_variant_iter_init(&iter, array);
    gint32 id = 0;
    while (g_variant_iter_next(&iter, "i", &id)) ids.push_back(id);
    return ids;
}

// An empty list gives an empty "ai", which the group replies use to say that there is nothing to
// report.
GVariant* ids_variant(const std::vector<std::int32_t>& ids) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
    for (const std::int32_t id : ids) g_variant_builder_add(&builder, "i", id);
    return g_variant_builder_end(&builder);
}

// Answers the invocation, which takes exactly one answer, so callers must return right after it.
void return_unknown(GDBusMethodInvocation* invocation, std::int32_t id) {
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                          "no menu entry has the id %d", id);
}

}  // namespace

// Leaves object_ null: the handlers need the menu's address, so export_on fills it in once the
// menu exists.
DbusMenu::DbusMenu(std::vector<TrayMenuItem> items, bool right_to_left, Clicked clicked)
    : model_(std::move(items)), right_to_left_(right_to_left), clicked_(std::move(clicked)) {}

Result<std::unique_ptr<DbusMenu>> DbusMenu::export_on(GDBusConnection* connection, const char* path,
                                                      std::vector<TrayMenuItem> items,
                                                      bool right_to_left, Clicked clicked) {
    // The constructor is private, out of std::make_unique's reach.
    std::unique_ptr<DbusMenu> menu(
        new DbusMenu(std::move(items), right_to_left, std::move(clicked)));
    // The handlers keep this raw pointer. It stays right when the unique_ptr is moved to the
    // caller, as the menu itself stays where it is on the heap, and object_ is destroyed before
    // the members the handlers use.
    DbusMenu* self = menu.get();
    auto object = DbusObject::export_on(
        connection, path, kInterfaceXml,
        {[self](const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
             self->call(method, parameters, invocation);
         },
         [self](const gchar* property) { return self->property(property); }});
    if (!object) return fail("cannot export the tray menu: " + object.error());
    menu->object_ = std::move(object.value());
    return menu;
}

// Every path must answer `invocation` once, or the panel waits until its call times out.
void DbusMenu::call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation) {
    using Answer = void (DbusMenu::*)(GVariant*, GDBusMethodInvocation*);
    static constexpr std::pair<const char*, Answer> kMethods[] = {
        {"GetLayout", &DbusMenu::get_layout},
        {"GetGroupProperties", &DbusMenu::get_group_properties},
        {"GetProperty", &DbusMenu::get_property},
        {"Event", &DbusMenu::event},
        {"EventGroup", &DbusMenu::event_group},
        {"AboutToShow", &DbusMenu::about_to_show},
        {"AboutToShowGroup", &DbusMenu::about_to_show_group},
    };
    for (const auto& [name, answer] : kMethods) {
        if (std::strcmp(method, name) == 0) return (this->*answer)(parameters, invocation);
    }
    // GDBus itself refuses methods that the interface does not declare, so this is reached only by
    // one declared in the XML without a row in the table.
    g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD,
                                          "no method %s", method);
}

void DbusMenu::get_layout(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 parent = 0;
    gint32 depth = 0;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(ii@as)", &parent, &depth, &names);
    // "@as" handed out a reference of our own; the owner drops it on each way out, the unknown
    // parent included.
    const auto owned_names = BoxedPtr<GVariant>::adopt(names);
    const auto layout = model_.layout(parent, depth, strings_of(names));
    // No layout means that the model has no entry `parent`.
    if (!layout) return return_unknown(invocation, parent);
    // The revision is a constant because the items are fixed at construction; a panel never sees a
    // newer layout than the one it has.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u@(ia{sv}av))", dbus_menu::kRevision, to_variant(*layout)));
}

// Has no error answer of its own: the reply holds the nodes the model returns, and is an empty
// array when it returns none.
void DbusMenu::get_group_properties(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids = nullptr;
    GVariant* names = nullptr;
    g_variant_get(parameters, "(@ai@as)", &ids, &names);
    const auto owned_ids = BoxedPtr<GVariant>::adopt(ids);
    const auto owned_names = BoxedPtr<GVariant>::adopt(names);
    GVariantBuilder entries;
    g_variant_builder_init(&entries, G_VARIANT_TYPE("a(ia{sv})"));
    for (const auto& node : model_.properties(ids_of(ids), strings_of(names)))
        g_variant_builder_add(&entries, "(i@a{sv})", node.id, to_variant(node.properties));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &entries));
}

void DbusMenu::get_property(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* name = nullptr;
    // `name` points into `parameters` and is valid only as long as they are.
    g_variant_get(parameters, "(i&s)", &id, &name);
    const auto value = model_.property(id, name);
    // The error names both the id and the property, as an empty value does not tell which of them
    // was not found.
    if (!value) {
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS,
                                              "menu entry %d has no property %s", id, name);
        return;
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", to_variant(*value)));
}

void DbusMenu::event(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // The null pointers skip the event's data and timestamp, so no reference to the data is taken
    // that would need dropping.
    g_variant_get(parameters, "(i&svu)", &id, &event_id, nullptr, nullptr);
    if (!model_.contains(id)) return return_unknown(invocation, id);
    // Null for an event that chooses no item; the panel still gets its normal reply.
    const TrayMenuItem* item = model_.clicked(id, event_id);
    // Event has no out arguments, so the reply is empty. It goes before clicked_ so that the panel
    // does not wait for whatever the click starts.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (item != nullptr) clicked_(*item);
}

// Sorts the events into clicks and unknown ids first, answers, and only then runs the clicks. With
// events for 1 and 99, where 99 is unknown, the reply is [99] and a click on 1 still runs. With 98
// and 99 both unknown, 2 of 2 events, the group is refused with an error naming 98. An empty group
// gets an empty list.
void DbusMenu::event_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* events = nullptr;
    g_variant_get(parameters, "(@a(isvu))", &events);
    const auto owned_events = BoxedPtr<GVariant>::adopt(events);
    std::vector<const TrayMenuItem*> chosen;
    std::vector<std::int32_t> unknown;
    GVariantIter iter;
    g_variant_iter_init(&iter, events);
    gint32 id = 0;
    const gchar* event_id = nullptr;
    // g_variant_iter_next leaves freeing to its caller, but here the string is borrowed and the
    // rest is skipped or plain, so there is nothing to free between rounds.
    while (g_variant_iter_next(&iter, "(i&svu)", &id, &event_id, nullptr, nullptr)) {
        if (!model_.contains(id))
            unknown.push_back(id);
        else if (const TrayMenuItem* item = model_.clicked(id, event_id))
            chosen.push_back(item);
    }
    // As libdbusmenu: a group is refused only when none of its entries exists.
    if (!unknown.empty() && unknown.size() == g_variant_n_children(events))
        return return_unknown(invocation, unknown.front());
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", ids_variant(unknown)));
    for (const TrayMenuItem* item : chosen) clicked_(*item);
}

void DbusMenu::about_to_show(GVariant* parameters, GDBusMethodInvocation* invocation) {
    gint32 id = 0;
    g_variant_get(parameters, "(i)", &id);
    if (!model_.contains(id)) return return_unknown(invocation, id);
    // The entries never change, so what the panel has is always current.
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
}

// The first list, the menus needing an update, stays empty for the same reason about_to_show
// answers FALSE. Unknown ids are reported in the second list and do not fail the call.
void DbusMenu::about_to_show_group(GVariant* parameters, GDBusMethodInvocation* invocation) {
    GVariant* ids = nullptr;
    g_variant_get(parameters, "(@ai)", &ids);
    const auto owned_ids = BoxedPtr<GVariant>::adopt(ids);
    std::vector<std::int32_t> unknown;
    for (const std::int32_t asked : ids_of(ids))
        if (!model_.contains(asked)) unknown.push_back(asked);
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(@ai@ai)", ids_variant({}), ids_variant(unknown)));
}

// Returns floating references, which Handlers::property allows.
GVariant* DbusMenu::property(const gchar* name) const {
    if (std::strcmp(name, "Version") == 0) return g_variant_new_uint32(kProtocolVersion);
    if (std::strcmp(name, "TextDirection") == 0)
        return g_variant_new_string(right_to_left_ ? "rtl" : "ltr");
    if (std::strcmp(name, "Status") == 0) return g_variant_new_string("normal");
    // With a length of 0 the null array is not read, and the result is an empty "as".
    if (std::strcmp(name, "IconThemePath") == 0) return g_variant_new_strv(nullptr, 0);
    // DbusObject turns null into an unknown-property error.
    return nullptr;
}

}  // namespace halvik::shell
