// The desktop portal's global shortcuts for one test: a stand-in that owns
// org.freedesktop.portal.Desktop on the session bus (tests/e2e/tools/global_shortcuts_portal.py,
// under Debian's python3), records the sessions and bindings a client asks for, and presses a
// bound shortcut as the user's keyboard does. Start it before the application, so the
// application finds it at once.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "harness/helper_process.h"

namespace halvik::e2e {

enum class ShortcutsPortalMode {
    Grants,            // binds every shortcut to the key the client prefers
    DeclinesSession,   // the user declines the session
    DeclinesBinding,   // the user declines the binding
    AssignsNoKey,      // binds the shortcuts without a key
    WithoutInterface,  // a portal whose desktop has no global shortcuts
};

class GlobalShortcutsPortal {
  public:
    GlobalShortcutsPortal(ShortcutsPortalMode mode, const std::filesystem::path& log_prefix);
    // Stops the stand-in and waits until the portal name is free again.
    ~GlobalShortcutsPortal();
    GlobalShortcutsPortal(const GlobalShortcutsPortal&) = delete;
    GlobalShortcutsPortal& operator=(const GlobalShortcutsPortal&) = delete;

    // Waits until the portal name is owned; false (with the stand-in's output in `why`)
    // otherwise.
    bool wait_ready(std::chrono::milliseconds timeout, std::string& why);

    // The calls recorded so far, in order: {"method", ...} as the tool prints them.
    std::vector<nlohmann::json> calls() const;
    // The first call of `method`, waiting up to `timeout` for it.
    std::optional<nlohmann::json> wait_for_call(const std::string& method,
                                                std::chrono::milliseconds timeout) const;

    // Presses the shortcut `id` of the newest session; "" when the signal is out, else why not.
    std::string activate(const std::string& id) const;

    // Everything the stand-in printed, for failure messages.
    std::string transcript() const;

  private:
    HelperProcess portal_;
};

}  // namespace halvik::e2e
