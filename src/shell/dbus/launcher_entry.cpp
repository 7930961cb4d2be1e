#include "shell/dbus/launcher_entry.h"

#include <cstring>
#include <utility>

#include "shell/dbus/dbus_object.h"

namespace halvik::shell {

namespace {

constexpr const char* kInterface = "com.canonical.Unity.LauncherEntry";
// Docks listen on any path; this is the one libunity's own entries use.
constexpr const char* kPath = "/com/canonical/unity/launcherentry/halvik";
constexpr const char* kIntrospection = R"(<node>
  <interface name="com.canonical.Unity.LauncherEntry">
    <method name="Query">
      <arg name="app_uri" type="s" direction="out"/>
      <arg name="properties" type="a{sv}" direction="out"/>
    </method>
    <signal name="Update">
      <arg name="app_uri" type="s"/>
      <arg name="properties" type="a{sv}"/>
    </signal>
  </interface>
</node>)";

}  // namespace

std::unique_ptr<LauncherEntry> LauncherEntry::open(const std::string& desktop_id) {
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return nullptr;
    return std::unique_ptr<LauncherEntry>(
        new LauncherEntry(std::move(bus), "application://" + desktop_id + ".desktop"));
}

LauncherEntry::LauncherEntry(GObjectPtr<GDBusConnection> bus, std::string app_uri)
    : bus_(std::move(bus)), app_uri_(std::move(app_uri)) {
    auto object = DbusObject::export_on(
        bus_.get(), kPath, kIntrospection,
        {[this](const gchar* method, GVariant*, GDBusMethodInvocation* invocation) {
             if (std::strcmp(method, "Query") != 0) return;
             g_dbus_method_invocation_return_value(
                 invocation, g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()));
         },
         [](const gchar*) -> GVariant* { return nullptr; }});
    // Without the object, docks that start later miss the count until it changes; the signal
    // still reaches those already running.
    if (object) object_ = std::move(object).value();
}

LauncherEntry::~LauncherEntry() {
    clear();
}

void LauncherEntry::clear() {
    if (count_ == 0) return;
    count_ = 0;
    announce();
    g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

void LauncherEntry::show_count(std::optional<std::uint32_t> count) {
    const std::uint32_t shown = count.value_or(0);
    if (shown == count_) return;
    count_ = shown;
    announce();
}

GVariant* LauncherEntry::properties() const {
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&properties, "{sv}", "count",
                          g_variant_new_int64(static_cast<gint64>(count_)));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count_ > 0));
    return g_variant_builder_end(&properties);
}

void LauncherEntry::announce() {
    g_dbus_connection_emit_signal(bus_.get(), nullptr, kPath, kInterface, "Update",
                                  g_variant_new("(s@a{sv})", app_uri_.c_str(), properties()),
                                  nullptr);
}

}  // namespace halvik::shell
