// The activation shortcut through the desktop portal, for displays where the application cannot
// grab keys itself; every toolkit's shortcut binds it the same way.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "shell/dbus/portal_shortcuts.h"
#include "util/desktop/accelerator.h"

namespace halvik::shell {

// Asks the portal (`portal`, made on the session bus at the first call) for `accelerator`,
// described as showing or hiding `product_name`; `handler` runs on the loop each time it is
// pressed. The first shortcut keeps a fixed id, so the desktop's settings find it again next
// run. `unavailable` is told why when there is no bus, or the portal refuses.
void bind_activation_through_portal(std::unique_ptr<PortalShortcuts>& portal,
                                    const std::string& product_name, const Accelerator& accelerator,
                                    std::function<void()> handler,
                                    const PortalShortcuts::Unavailable& unavailable);

}  // namespace halvik::shell
