// Accelerator notation ("CmdOrControl+Shift+A"): modifier names and one key joined by "+",
// compared without regard to letter case.
#pragma once

#include <string>
#include <string_view>

#include "util/result.h"

namespace halvik {

struct Accelerator {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;  // the system key (Command on macOS)
    std::string keysym;  // X keysym name of the key: "a", "F5", "Page_Up", "space"

    bool operator==(const Accelerator&) const = default;
};

// CmdOrControl and its spellings mean Control here: Command exists only on macOS.
Result<Accelerator> parse_accelerator(std::string_view text);

// The GTK accelerator form keybinder grabs: "<Shift><Control>a".
std::string gtk_accelerator_name(const Accelerator& accelerator);

}  // namespace halvik
