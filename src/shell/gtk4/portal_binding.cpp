// The activation shortcut through the desktop portal, for displays where the application cannot
// grab keys itself.
#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

#include "glib/gobject_ptr.h"
#include "shell/dbus/portal_shortcuts.h"
#include "shell/gtk4/global_shortcut.h"
#include "util/desktop/shortcut_trigger.h"

namespace halvik::shell {

void GlobalShortcuts::bind_through_portal(const Accelerator& accelerator,
                                          std::function<void()> handler) {
    const std::string readable = readable_shortcut(accelerator);
    if (!portal_) {
        auto bus = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) return tell_unavailable(readable, "there is no session bus");
        portal_ = std::make_unique<PortalShortcuts>(
            bus.get(), [this](const std::string& name, const std::string& why) {
                tell_unavailable(name, why);
            });
    }
    // The first shortcut keeps a fixed name, so the desktop's settings find it again next run.
    const std::size_t count = portal_->size();
    const std::string id = count == 0 ? "show-hide" : "show-hide-" + std::to_string(count + 1);
    portal_->add(PortalShortcut{
        id,
        "Show or hide " + context_.product_name,
        shortcuts_trigger(accelerator),
        readable,
        std::move(handler),
    });
}

}  // namespace halvik::shell
