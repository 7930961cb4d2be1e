// The activation shortcut through the desktop portal, for displays where the application cannot
// grab keys itself. What the portal does not give is told to the user once.
#pragma once

#include <functional>

#include "util/accelerator.h"

namespace halvik::shell {

class GtkShell;

void bind_through_portal(GtkShell& shell, const Accelerator& accelerator,
                         std::function<void()> handler);

}  // namespace halvik::shell
