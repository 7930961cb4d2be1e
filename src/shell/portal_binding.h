// The activation shortcut through the desktop portal, for displays where the application cannot
// grab keys itself. What the portal does not give is told to the user once.
#pragma once

#include <functional>

#include "util/accelerator.h"

namespace halvik::shell {

struct AppState;

void bind_through_portal(AppState& state, const Accelerator& accelerator,
                         std::function<void()> handler);

}  // namespace halvik::shell
