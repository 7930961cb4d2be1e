/*
 * Registers a shortcut with the desktop portal, creating the shell's single PortalShortcuts on
 * first use and adding later shortcuts to the same one. Both a missing session bus and a later
 * refusal by the portal end in the same notice to the user.
 */
#include "shell/gtk/portal_binding.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <utility>

#include "shell/gtk/gtk_shell.h"
#include "shell/gtk/portal_shortcuts.h"
#include "shell/gtk/shortcut_notice.h"
#include "util/shortcut_trigger.h"

namespace halvik::shell {

void bind_through_portal(GtkShell& shell, const Accelerator& accelerator,
                         std::function<void()> handler) {
    const std::string readable = readable_shortcut(accelerator);
    if (!shell.portal_shortcuts) {
        auto bus = GObjectPtr<GDBusConnection>::adopt(
            g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
        // portal_shortcuts stays null here, so the next shortcut tries the bus again.
        if (!bus) return tell_shortcut_unavailable(shell, readable, "there is no session bus");
        shell.portal_shortcuts = std::make_unique<PortalShortcuts>(
            bus.get(), [&shell](const std::string& name, const std::string& why) {
                tell_shortcut_unavailable(shell, name, why);
            });
    }
    // The first shortcut keeps a fixed name, so the desktop's settings find it again next run.
    const std::size_t count = shell.portal_shortcuts->size();
    // The number follows the count of shortcuts already added: the first is "show-hide", the
    // second "show-hide-2".
    const std::string id = count == 0 ? "show-hide" : "show-hide-" + std::to_string(count + 1);
    shell.portal_shortcuts->add(PortalShortcut{
        id,
        "Show or hide " + shell.core.context.product_name,
        shortcuts_trigger(accelerator),
        readable,
        std::move(handler),
    });
}

}  // namespace halvik::shell
