#include "shell/dbus/portal_activation.h"

#include <gio/gio.h>

#include <utility>

#include "glib/gobject_ptr.h"
#include "util/desktop/shortcut_trigger.h"

namespace halvik::shell {

void bind_activation_through_portal(std::unique_ptr<PortalShortcuts>& portal,
                                    const std::string& product_name, const Accelerator& accelerator,
                                    std::function<void()> handler,
                                    const PortalShortcuts::Unavailable& unavailable) {
    const std::string readable = readable_shortcut(accelerator);
    if (!portal) {
        auto bus = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        if (!bus) return unavailable(readable, "there is no session bus");
        portal = std::make_unique<PortalShortcuts>(bus.get(), unavailable);
    }
    const std::size_t count = portal->size();
    const std::string id = count == 0 ? "show-hide" : "show-hide-" + std::to_string(count + 1);
    portal->add(PortalShortcut{
        id,
        "Show or hide " + product_name,
        shortcuts_trigger(accelerator),
        readable,
        std::move(handler),
    });
}

}  // namespace halvik::shell
