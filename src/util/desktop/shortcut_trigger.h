// An accelerator as the desktop portal's global shortcuts take it (the freedesktop shortcuts
// form: "CTRL+SHIFT+a") and as a person reads it ("Ctrl+Shift+A").
#pragma once

#include <string>

#include "util/desktop/accelerator.h"

namespace halvik {

// Modifiers by their xkbcommon names, then the key's keysym name, joined by "+".
std::string shortcuts_trigger(const Accelerator& accelerator);

// The combination as menus and notices show it.
std::string readable_shortcut(const Accelerator& accelerator);

}  // namespace halvik
