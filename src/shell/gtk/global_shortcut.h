// The activation shortcut, system-wide: an X grab through keybinder on X11, the desktop portal's
// GlobalShortcuts elsewhere (no protocol lets a Wayland client grab keys for the whole desktop).
// What neither gives is told to the user once.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/context.h"
#include "util/desktop/accelerator.h"
#include "util/result.h"

namespace halvik::shell {

class PortalShortcuts;

class GlobalShortcuts {
  public:
    // `context` names the application in the portal's list and in the notice.
    explicit GlobalShortcuts(const ShellContext& context);
    ~GlobalShortcuts();
    GlobalShortcuts(const GlobalShortcuts&) = delete;
    GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;

    // `handler` runs on the loop each time the combination is pressed. Fails only where a grab
    // is possible and another application holds the combination.
    Status add(const Accelerator& accelerator, std::string_view accelerator_text,
               std::function<void()> handler);
    // Whether a shortcut works: a grab is in place, or the portal bound one.
    bool working() const;
    // Whether the desktop's portal was asked, so a shortcut may still be bound when it answers.
    bool asks_portal() const { return portal_ != nullptr; }
    // The desktop forgets the portal's shortcuts with the session, so another program may take
    // them.
    void close();

  private:
    void tell_unavailable(const std::string& readable, const std::string& why);

    const ShellContext& context_;
    bool keybinder_ready_ = false;
    bool told_unavailable_ = false;
    std::vector<std::unique_ptr<std::function<void()>>> grabbed_;  // keybinder's, once in place
    std::unique_ptr<PortalShortcuts> portal_;                      // off X11
};

}  // namespace halvik::shell
